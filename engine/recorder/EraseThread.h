#pragma once
// TEraseThread: empties a rewritable medium. Sequential media are blanked; overwritable media
// are formatted and/or have their first sectors overwritten with zeros, so that no file system
// remains. The end is reported once through OnEraseDone.

#include "recorder/JobThread.h"

#include <cstdint>

namespace quillmere::recorder {

class TVrexBurnerPro;

class TEraseThread : public JobThread
{
public:
    TEraseThread(TVrexBurnerPro& owner, bool quick) : m_owner(owner), m_quick(quick) {}
    ~TEraseThread() override { Join(); }
    void Start();

private:
    void Run();
    bool Erase(uint8_t mediumType);
    // Writes `blocks` blocks of zeros from sector 0; false at the first failing write.
    bool WriteZeros(uint32_t blocks);

    TVrexBurnerPro& m_owner;
    bool m_quick;
};

} // namespace quillmere::recorder
