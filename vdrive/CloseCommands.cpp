// Ending a recording: flushing the cache, closing tracks and sessions, reserving tracks.

#include "CdText.h"
#include "DriveCore.h"

#include <chrono>

namespace quillmere::vdrive {

namespace {

using std::chrono::milliseconds;

void FinishCue(Disc& disc, bool nextSessionAllowed)
{
    const CueSession* cue = disc.PendingCue();
    if (!cue)
        return;
    const CdText text = DecodeLeadInText(cue->leadInSubchannel);
    disc.FinishCueSession(nextSessionAllowed);
    for (const auto& [track, entry] : text) {
        if (track == 0) {
            disc.title = entry.title;
            disc.performer = entry.performer;
        } else {
            disc.SetTrackText(track, entry.title, entry.performer);
        }
    }
}

} // namespace

Sense DriveCore::SynchronizeCache(Command& c)
{
    if (auto notReady = MediumNotReady())
        return *notReady;
    if (m_writtenSinceSync) {
        m_writtenSinceSync = false;
        bool changed = false;
        auto refused = m_faults.BeforeRefusable(FaultKind::RefuseSync, changed);
        m_faultsDirty |= changed;
        if (refused)
            return *refused;
    }
    m_buffer.Empty();
    // What the flush put on the disc stays there should the host die now: the recording
    // progress is saved with it, not half a second later.
    if (m_stateDirty)
        m_publishNow = true;
    Disc& disc = *m_state.disc;
    // MMC-5 4.2.3.7: in session-at-once recording the lead-out follows the last block written,
    // and the session is closed as the write parameters page asks.
    if (const CueSession* cue = disc.PendingCue(); cue && cue->nextWritable > cue->firstAddress) {
        FinishCue(MutableDisc(), NextSessionAllowed());
        EndTestWrite();
        MarkDirty();
    }
    if ((c.cdb[1] & 0x02) != 0)
        BeginLongOperation(sense::kLongWriteInProgress, milliseconds(1000));
    return sense::kNone;
}

Sense DriveCore::CloseTrackSession(Command& c)
{
    if (auto notReady = MediumNotReady())
        return *notReady;
    bool changed = false;
    auto refused = m_faults.BeforeRefusable(FaultKind::RefuseClose, changed);
    m_faultsDirty |= changed;
    if (refused)
        return *refused;
    const bool immediate = (c.cdb[1] & 0x01) != 0;
    const uint8_t function = c.cdb[2] & 0x07;
    const uint16_t number = CdbU16(c.cdb, 4);
    Disc& disc = MutableDisc();
    const MediumKind kind = disc.Kind();
    Sense result = sense::kNone;
    if (disc.RandomWritable()) {
        // DVD+RW: 000b-011b stop or complete background formatting (MMC-5 6.3.3.4); a formatted
        // overwritable disc has nothing else to close.
        if (function > 3)
            result = sense::kInvalidFieldInCdb;
    } else if (disc.PendingCue()) {
        if (function == 2 || function == 5 || function == 6) {
            FinishCue(disc, NextSessionAllowed() && function == 2);
            EndTestWrite();
        } else if (function != 1) {
            result = sense::kInvalidFieldInCdb;
        }
    } else {
        // DVD+R, DVD+R DL, BD-R and HD DVD-R close a session leaving the disc appendable and
        // finalize with 101b or 110b (MMC-5 6.3.3.2, 6.3.3.3, 6.3.3.6); CD and DVD-R/-RW take
        // the multi-session field of the write parameters page (MMC-5 6.3.3.1).
        const bool plusFamily = kind == MediumKind::DvdPlusR ||
                                kind == MediumKind::DvdPlusRDualLayer || kind == MediumKind::BdR ||
                                kind == MediumKind::HdDvdR;
        switch (function) {
        case 1: {
            uint16_t track = number;
            if (track == 0xFF && !disc.Tracks().empty())
                track = disc.Tracks().back().number;
            result = disc.CloseTrack(track);
            break;
        }
        case 2:
            result = disc.CloseSession(plusFamily ? true : NextSessionAllowed());
            if (TestWriteRequested())
                EndTestWrite();
            break;
        case 5:
        case 6:
            if (!plusFamily) {
                result = sense::kInvalidFieldInCdb;
                break;
            }
            disc.Finalize();
            if (TestWriteRequested())
                EndTestWrite();
            break;
        default:
            result = sense::kInvalidFieldInCdb;
            break;
        }
    }
    if (result == sense::kNone && immediate)
        BeginLongOperation(sense::kOperationInProgress, milliseconds(2000));
    return result;
}

Sense DriveCore::ReserveTrack(Command& c)
{
    if (auto notReady = MediumNotReady())
        return *notReady;
    if ((c.cdb[1] & 0x01) != 0)
        return sense::kInvalidFieldInCdb; // reservation by address is not offered
    const uint32_t size =
        uint32_t(c.cdb[5]) << 24 | uint32_t(c.cdb[6]) << 16 | uint32_t(c.cdb[7]) << 8 | c.cdb[8];
    if (m_state.disc->RandomWritable())
        return sense::kIncompatibleMediumInstalled;
    return MutableDisc().Reserve(size);
}

} // namespace quillmere::vdrive
