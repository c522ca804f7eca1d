#pragma once
// TWriteThread: records the producer's blocks on the drive with WRITE (10), then closes the
// track and session the way the medium needs, and reports the end through OnWriteDone.

#include "recorder/JobThread.h"

#include <cstdint>
#include <span>

namespace quillmere::recorder {

class TVrexBurnerPro;

class TWriteThread : public JobThread
{
public:
    explicit TWriteThread(TVrexBurnerPro& owner) : m_owner(owner) {}
    ~TWriteThread() override { Join(); }
    void Start();

private:
    void Run();
    void SetUp(uint32_t& address);
    // The write of the session's first block at sector 0 on an overwritable medium, flushed;
    // false when it gave up.
    bool WriteOverwritableStart(std::span<const uint8_t> block);
    bool WriteOverwritableAnchor();
    // WRITE (10) of the write buffer with the retry rules of the main loop; false on giving up
    // or when an abort ended the retries.
    bool WriteBlock(uint32_t address, uint32_t count);
    // 30h/05h (MMC-5 annex F: cannot write, incompatible format) on an overwritable medium that
    // has not been formatted by this job yet.
    bool NeedsFormat() const;
    void FormatOnce();
    void GiveUp();
    // Flushes the drive and closes the track and session; false when the flush or every
    // variant of the last close failed.
    bool Close(uint16_t sessionCount);

    TVrexBurnerPro& m_owner;
    bool m_failed = false;
    bool m_abortedWhileWaiting = false; // an abort ended the retries of a busy drive
    bool m_skipBufferQuery = false;
    bool m_formatted = false; // DVD+RW, BD-RE: formatted once by this job
    uint8_t m_mediumType = 0;
};

} // namespace quillmere::recorder
