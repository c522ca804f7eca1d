#pragma once
// The writer thread of an audio recording: prepares the drive, sends the cue sheet (session at
// once) or handles each track (track at once), writes the read-ahead blocks with WRITE (10) and
// closes the recording, whatever happened before, so that the drive is left usable.

#include "audio/CueCacheThread.h"

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace quillmere::audio {

class TCueBurner;

class TThreadedWrite
{
public:
    TThreadedWrite(TCueBurner& burner, std::shared_ptr<TCueCacheThread> cache, int64_t cacheSize,
                   int64_t totalBytes);
    ~TThreadedWrite();
    TThreadedWrite(const TThreadedWrite&) = delete;
    TThreadedWrite& operator=(const TThreadedWrite&) = delete;

    void Start();
    void Join();

private:
    enum class Outcome
    {
        Written,
        Stopped
    };

    void Execute();
    // Writes one block, retrying while the drive is busy; false when the writing must stop (the
    // read-ahead's error text then says why).
    bool WriteBlock(uint32_t length);
    // Closes the track just written and sets the drive up for the layout's track nextTrack.
    bool PrepareNextTrack(uint8_t entryType, size_t nextTrack);
    void Close(uint8_t mediumType);
    void StopWithError(const std::string& text);
    // Session at once with CD-Text: the first block of the lead-in (from the ATIP), or 0 when
    // no CD-Text is written.
    int32_t CdTextLeadInStart();
    // Writes the CD-Text packs as the lead-in's R-W sub-channel, 96 bytes a block, from the
    // lead-in start up to block -150.
    bool WriteLeadIn(int32_t start, const std::vector<uint8_t>& subchannel);
    uint32_t ConvertToSectorSize(uint32_t length);

    TCueBurner& m_burner;
    std::shared_ptr<TCueCacheThread> m_cache;
    int64_t m_cacheSize;
    int64_t m_totalBytes;
    std::vector<uint8_t> m_buffer;
    int32_t m_lba = 0;
    uint32_t m_sectorSize = 2352;
    int m_bufferPollCountdown = 5;
    std::thread m_thread;
};

} // namespace quillmere::audio
