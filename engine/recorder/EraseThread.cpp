#include "recorder/EraseThread.h"

#include "recorder/DriveWaits.h"
#include "recorder/FormatLists.h"
#include "recorder/VrexBurnerPro.h"

#include <vector>

namespace quillmere::recorder {

using namespace drive;

void TEraseThread::Start()
{
    JobThread::Start([this] { Run(); });
}

bool TEraseThread::WriteZeros(uint32_t blocks)
{
    TSCSIDevice& d = m_owner.m_device;
    static const std::vector<uint8_t> zeros(65536, 0);
    for (uint32_t block = 0; block < blocks; ++block) {
        if (!d.Write10(block * 32, 32, uint32_t(zeros.size()), zeros)) {
            m_owner.KeepJobError();
            return false;
        }
    }
    return true;
}

bool TEraseThread::Erase(uint8_t m)
{
    TSCSIDevice& d = m_owner.m_device;
    const auto poll = m_owner.m_timing.longOperationPoll;
    switch (m) {
    case MediaDvdRam: {
        if (m_quick) {
            const bool ok = WriteZeros(128);
            m_owner.m_driveIdle = true;
            d.SynchronizeCache(false);
            return ok;
        }
        if (!d.FormatUnit(kFormatWithList, kFormatDvdRam, 12)) {
            m_owner.KeepJobError();
            return false;
        }
        PollTestUnitReady(d, poll);
        return true;
    }
    case MediaDvdPlusRw:
    case MediaBdRe: {
        // A full erase of BD-RE formats and overwrites as for DVD+RW: doing nothing would leave
        // every file readable while reporting the disc erased.
        const uint8_t* list = m == MediaBdRe ? kFormatBdRe : kFormatDvdPlusRw;
        const bool formatted = d.FormatUnit(kFormatWithList, {list, 12}, 12);
        if (!formatted && !m_quick) {
            m_owner.KeepJobError();
            return false;
        }
        if (formatted)
            PollDiscInformation(d, poll);
        bool ok = true;
        if (m_quick) {
            ok = WriteZeros(16);
            d.SynchronizeCache(false);
            d.CloseTrackSessionRaw(false, 3, 0, 0, 0);
        } else {
            m_owner.m_engine.engineStatus = int16_t(EngineStatusCode::EraseWritingZeros);
            ok = WriteZeros(2048);
            d.SynchronizeCache(false);
        }
        m_owner.m_driveIdle = true;
        return ok;
    }
    default:
        if (!d.Blank(m_quick)) {
            m_owner.KeepJobError();
            return false;
        }
        PollDiscInformation(d, poll);
        return true;
    }
}

void TEraseThread::Run()
{
    TSCSIDevice& d = m_owner.m_device;
    const uint8_t m = d.GetMediaType();
    d.SetSpeeds(d.RememberedReadSpeed, d.RememberedWriteSpeed);
    d.SetWriteParameters(false, false, m, false);
    const bool failed = !Erase(m);
    const TEraseDoneEvent handler = m_owner.OnEraseDone;
    // Set before the event goes out: the handler may start the next job, whose status would
    // otherwise be overwritten with idle.
    m_owner.m_engine.engineStatus = image::kStatusIdle;
    if (handler) {
        TVrexBurnerPro* sender = &m_owner;
        // The lambda captures copies and the owner's pointer, not this thread object, which may be
        // gone once the next job starts.
        DeliverEvent(m_owner.m_sink, RecorderEventKind::EraseDone,
                     [handler, sender, failed] { handler(sender, 0, failed); });
    }
}

} // namespace quillmere::recorder
