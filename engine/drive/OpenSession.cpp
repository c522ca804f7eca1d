#include "drive/OpenSession.h"

#include "drive/SenseText.h"

#include <tuple>

namespace quillmere::drive {
namespace {

constexpr uint8_t kSessionIncomplete = 1;
constexpr uint8_t kCloseTrack = 1;
constexpr uint8_t kCloseSession = 2;

} // namespace

std::string OpenSessionOutcome::Reason() const
{
    return AscTextOrNumbers(asc, ascq);
}

std::string OpenSessionOutcome::Note(bool discWritable) const
{
    constexpr const char* kLeftOpen =
        "the last session on the disc was left open by an interrupted recording";
    constexpr const char* kAdvice = "erase it if it is rewritable, otherwise use another disc";
    switch (result) {
    case Result::NothingOpen:
        return {};
    case Result::Closed:
        if (!discWritable)
            return std::string(kLeftOpen) +
                   "; it was closed now, but the disc cannot take another session: " + kAdvice;
        return std::string(kLeftOpen) + "; it was closed now";
    case Result::NotClosed:
        return std::string(kLeftOpen) + " and the drive could not close it (" + Reason() +
               "); the disc cannot take another session: " + kAdvice;
    }
    return {};
}

OpenSessionOutcome CloseOpenSession(const OpenSessionSteps& steps)
{
    OpenSessionOutcome outcome;
    uint16_t track = 0;
    if (steps.readDiscState(track) != kSessionIncomplete)
        return outcome;
    // The next session would otherwise be appended into the open track, invisible. The sense
    // of a refused close names the cause; the disc information read after it has none.
    auto close = [&](uint8_t function, uint16_t number) {
        if (!steps.close(function, number) && outcome.asc == 0)
            std::tie(outcome.asc, outcome.ascq) = steps.lastSense();
    };
    close(kCloseTrack, track);
    steps.beforeSessionClose();
    close(kCloseSession, 0);
    steps.waitForClose();
    uint16_t ignored = 0;
    const std::optional<uint8_t> state = steps.readDiscState(ignored);
    if (state && *state != kSessionIncomplete) {
        outcome.result = OpenSessionOutcome::Result::Closed;
        return outcome;
    }
    outcome.result = OpenSessionOutcome::Result::NotClosed;
    if (outcome.asc == 0)
        std::tie(outcome.asc, outcome.ascq) = steps.lastSense();
    return outcome;
}

} // namespace quillmere::drive
