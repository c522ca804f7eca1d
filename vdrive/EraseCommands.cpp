// Emptying rewritable media: BLANK for CD-RW and DVD-RW, FORMAT UNIT for the overwritable ones.

#include "DriveCore.h"
#include "common/ByteReader.h"

#include <algorithm>
#include <chrono>

namespace quillmere::vdrive {

namespace {

using std::chrono::milliseconds;

// Formatted capacities a FORMAT UNIT may ask for, beside the medium's default.
bool KnownCapacity(MediumKind kind, uint32_t blocks)
{
    switch (kind) {
    case MediumKind::BdRe:
        return blocks == 11826176 || blocks == 11564032 || blocks == 12088320 || blocks == 12219392;
    case MediumKind::BdR:
        return std::any_of(kBdRSpareFormats.begin(), kBdRSpareFormats.end(),
                           [&](const auto& format) { return format.first == blocks; });
    case MediumKind::DvdPlusRw:
        return blocks == 2295104;
    case MediumKind::DvdRam:
        return blocks == 2236704;
    default:
        return false;
    }
}

} // namespace

Sense DriveCore::Blank(Command& c)
{
    if (auto notReady = MediumNotReady())
        return *notReady;
    const bool immediate = (c.cdb[1] & 0x10) != 0;
    const uint8_t type = c.cdb[1] & 0x07;
    if (!m_state.disc->Medium().blankable)
        return sense::kIncompatibleMediumInstalled;
    bool changed = false;
    auto refused = m_faults.BeforeRefusable(FaultKind::RefuseBlank, changed);
    m_faultsDirty |= changed;
    if (refused)
        return *refused;
    m_testBaseline.reset(); // BLANK records for real whatever the page says
    Disc& disc = *m_state.disc;
    switch (type) {
    case 0: // the whole disc
    case 1: // minimally: PMA, TOC and the first pregap, which leaves the disc blank to hosts
        disc.BlankAll();
        if (!m_store.Clear())
            return sense::kWriteError;
        break;
    case 5:
        if (const Sense s = disc.UncloseLastSession(); s != sense::kNone)
            return s;
        break;
    case 6:
        if (const Sense s = disc.BlankLastSession(); s != sense::kNone)
            return s;
        break;
    default:
        return sense::kInvalidFieldInCdb;
    }
    MarkDirty();
    if (immediate)
        BeginLongOperation(sense::kOperationInProgress, milliseconds(type == 0 ? 5000 : 2000));
    return sense::kNone;
}

Sense DriveCore::FormatUnit(Command& c)
{
    if (auto notReady = MediumNotReady())
        return *notReady;
    // MMC-5 6.5: FmtData with format code 001b and a list of one format descriptor.
    if ((c.cdb[1] & 0x17) != 0x11)
        return sense::kInvalidFieldInCdb;
    const auto list = c.Parameters(c.bufferLength);
    if (list.size() < 12)
        return sense::kParameterListLengthError;
    ByteReader r(list);
    const uint8_t flags = r.At(1).U8();
    const uint16_t descriptorLength = r.U16Be();
    const uint32_t blocks = r.U32Be();
    const uint8_t typeByte = r.U8();
    const uint8_t formatType = typeByte >> 2;
    const uint8_t subType = typeByte & 0x03;
    const bool immediate = (flags & 0x02) != 0;
    const bool certify = (flags & 0x20) == 0; // DCRT clear
    if (descriptorLength != 8)
        return sense::kInvalidFieldInParameterList;
    Disc& disc = *m_state.disc;
    const MediumKind kind = disc.Kind();
    if (!disc.Medium().overwritable && kind != MediumKind::DvdMinusRw && kind != MediumKind::BdR)
        return sense::kCannotFormatMediumIncompatibleMedium;
    bool changed = false;
    auto refused = m_faults.BeforeRefusable(FaultKind::RefuseFormat, changed);
    m_faultsDirty |= changed;
    if (refused)
        return *refused;
    m_testBaseline.reset();

    uint32_t capacity = KnownCapacity(kind, blocks) ? blocks : 0;
    bool clear = false;
    switch (kind) {
    case MediumKind::DvdPlusRw:
        if (formatType != 0x26)
            return sense::kInvalidFieldInParameterList;
        break;
    case MediumKind::DvdRam:
        if (formatType != 0x00 && formatType != 0x01)
            return sense::kInvalidFieldInParameterList;
        clear = formatType == 0x00 && certify;
        break;
    case MediumKind::BdRe:
        if (formatType != 0x00 && formatType != 0x30 && formatType != 0x31)
            return sense::kInvalidFieldInParameterList;
        if (capacity == 0)
            capacity = formatType == 0x31 ? 12219392 : 11826176;
        // Sub-type 10b is the full format with certification, which writes the whole surface.
        clear = formatType == 0x31 || (formatType == 0x30 && subType == 0x02);
        break;
    case MediumKind::BdR:
        // Spare areas for defect management, given once to a blank disc; the disc stays
        // sequentially recorded (sub-type 00b with pseudo-overwrite, 01b without). Random
        // recording mode (10b) is not offered.
        if (formatType != 0x32 || subType > 0x01 || capacity == 0)
            return sense::kInvalidFieldInParameterList;
        if (disc.Formatted() || disc.Summary().status != DiscStatus::Empty)
            return sense::kCannotFormatMediumIncompatibleMedium;
        break;
    case MediumKind::DvdMinusRw:
        // 00h, 10h and 15h turn the disc into restricted overwrite mode (MMC-5 6.5.4.2); 13h
        // grows the formatted area of a disc already in that mode. The block count of a quick
        // format is taken as the whole disc, as drives do.
        if (formatType == 0x13) {
            if (!disc.RestrictedOverwrite())
                return sense::kInvalidFieldInParameterList;
            break;
        }
        if (formatType != 0x00 && formatType != 0x10 && formatType != 0x15)
            return sense::kInvalidFieldInParameterList;
        disc.Format(0, true);
        clear = true;
        break;
    default:
        return sense::kCannotFormatMediumIncompatibleMedium;
    }
    if (kind != MediumKind::DvdMinusRw)
        disc.Format(capacity, false, clear);
    if (clear && !m_store.Clear())
        return sense::kWriteError;
    MarkDirty();
    if (immediate)
        BeginLongOperation(sense::kFormatInProgress, milliseconds(5000));
    return sense::kNone;
}

} // namespace quillmere::vdrive
