#pragma once
// A last session that an interrupted recording (an eject, a crash, a killed program, a lost
// connection) left incomplete: closing it before the next recording, and the words for what
// that came to. Both recorders run the same steps through their own device.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quillmere::drive {

// The commands the steps need, sent by the recorder's own device.
struct OpenSessionSteps
{
    // The state of the last session (disc information byte 2 bits 3-2: 0 empty, 1
    // incomplete, 3 complete) and the number of its last track; nullopt when the drive
    // gives no disc information.
    std::function<std::optional<uint8_t>(uint16_t& lastTrack)> readDiscState;
    // CLOSE TRACK/SESSION with the close function (1 track, 2 session) and the track number.
    std::function<bool(uint8_t function, uint16_t number)> close;
    // Sets the write parameters for the session close (the disc to stay open for more).
    std::function<void()> beforeSessionClose;
    // Waits until the drive has ended the close.
    std::function<void()> waitForClose;
    // The additional sense code and qualifier of the last command.
    std::function<std::pair<uint8_t, uint8_t>()> lastSense;
};

struct OpenSessionOutcome
{
    enum class Result : uint8_t
    {
        NothingOpen, // nothing to close (or no disc information to tell)
        Closed,
        NotClosed, // the drive refused: the disc cannot take another session
    };
    Result result = Result::NothingOpen;
    uint8_t asc = 0; // the drive's reason for a refusal
    uint8_t ascq = 0;

    // The drive's reason for a refusal, as text.
    std::string Reason() const;
    // One sentence for a log or a terminal; empty when nothing was open. discWritable false:
    // the session was closed but the disc takes nothing more (a session cut off before its
    // lead-out closes the disc).
    std::string Note(bool discWritable = true) const;
};

OpenSessionOutcome CloseOpenSession(const OpenSessionSteps& steps);

} // namespace quillmere::drive
