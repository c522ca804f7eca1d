// Primary commands: readiness, sense, identification, loading and the mode pages.

#include "DriveCore.h"
#include "common/ByteReader.h"
#include "common/FieldWriter.h"

#include <algorithm>
#include <cstring>

namespace quillmere::vdrive {

namespace {

// 4096 KiB for the 4 MiB buffer. CapabilitiesPage stores this in a 16-bit field, so the capacity
// has to stay below 64 MiB for the number to fit.
constexpr uint32_t kBufferKiloBytes = DriveBuffer::kCapacity / 1024;

} // namespace

// MediumNotReady decides alone: an empty optional means ready, otherwise its sense goes back as
// the failure of this command.
Sense DriveCore::TestUnitReady(Command&)
{
    if (auto notReady = MediumNotReady())
        return *notReady;
    return sense::kNone;
}

// There is no head to move back to track zero, so the command reduces to the same readiness check
// as TestUnitReady.
Sense DriveCore::RezeroUnit(Command&)
{
    if (auto notReady = MediumNotReady())
        return *notReady;
    return sense::kNone;
}

Sense DriveCore::RequestSense(Command& c)
{
    // SPC-3 4.5.3, fixed format. With autosense the sense of a failed command has already gone
    // back with it, so this reports the drive's present condition.
    Sense current = sense::kNone;
    uint16_t progress = 0;
    bool progressValid = false;
    // A running operation is looked at before the medium, because its own sense is the one that
    // goes with a progress indication.
    if (m_operation) {
        current = m_operation->progress;
        // The lower bound of 1 keeps the division below valid even if the sum wraps to zero.
        const uint32_t total = std::max<uint32_t>(1, m_state.settings.progressPolls + 1);
        // With progressPolls 3 the total is 4: pollsLeft 3 gives 0, pollsLeft 1 gives 65535 * 2 /
        // 4 = 32767 and pollsLeft 0 gives 49151. The full 65535 is not reached while the operation
        // exists. The min stops the unsigned subtraction from wrapping when pollsLeft is larger
        // than the current setting.
        progress = uint16_t(65535u * (total - std::min(total, m_operation->pollsLeft + 1)) / total);
        progressValid = true;
    } else if (auto notReady = MediumNotReady()) {
        current = *notReady;
    }
    std::array<uint8_t, 18> answer{};
    FieldWriter w(answer);
    w.At(0).U8(0x70);
    w.At(2).U8(current.key);
    // Additional sense length: the 10 bytes from byte 8 to the end of the 18-byte block.
    w.At(7).U8(10);
    w.At(12).U8(current.asc);
    w.At(13).U8(current.ascq);
    if (progressValid) {
        w.At(15).U8(0x80); // SKSV: bytes 16-17 are the progress indication
        w.At(16).U16Be(progress);
    }
    c.Answer(answer, c.cdb[4]);
    // The command itself succeeds even when the data it returns describes a drive that is not
    // ready.
    return sense::kNone;
}

Sense DriveCore::Inquiry(Command& c)
{
    // EVPD bit: set, byte 2 of the CDB selects a vital product data page; clear, byte 2 must be
    // zero and the standard data is returned.
    const bool vitalProductData = (c.cdb[1] & 0x01) != 0;
    const uint16_t allocation = CdbU16(c.cdb, 3);
    if (vitalProductData) {
        // SPC-3 7.6: the list of pages and the unit serial number.
        std::array<uint8_t, 12> page{};
        FieldWriter w(page);
        w.At(0).U8(0x05);
        if (c.cdb[2] == 0x00) {
            // Page 00h: a length of 2 in byte 3, then the codes of the two pages answered here,
            // 00h and 80h. A page added below has to be listed here too, and the length and the
            // size of 6 raised with it.
            w.At(1).U8(0x00).At(3).U8(2).U8(0x00).U8(0x80);
            c.Answer(std::span(page).first(6), allocation);
            return sense::kNone;
        }
        if (c.cdb[2] == 0x80) {
            // The serial number must stay 8 characters long, since it fills the 12-byte page after
            // the 4-byte header.
            w.At(1).U8(0x80).At(3).U8(8).Ascii("VR000001");
            c.Answer(page, allocation);
            return sense::kNone;
        }
        return sense::kInvalidFieldInCdb;
    }
    if (c.cdb[2] != 0)
        return sense::kInvalidFieldInCdb;
    // SPC-3 6.4.2 standard data: removable CD/DVD device (type 5), SPC-3, response format 2.
    std::array<uint8_t, 96> answer{};
    FieldWriter w(answer);
    w.At(0).U8(0x05);
    w.At(1).U8(0x80);
    w.At(2).U8(0x05);
    w.At(3).U8(0x02);
    // Additional length counts what follows byte 4, so 96 bytes give 91.
    w.At(4).U8(uint8_t(answer.size() - 5));
    w.At(8).PaddedText("QUILLMRE", 8);
    w.At(16).PaddedText("VIRTUAL RECORDER", 16);
    w.At(32).PaddedText("1.00", 4);
    w.At(58).U16Be(0x02A0); // version descriptor: MMC-5
    w.At(60).U16Be(0x0300); // SPC-3
    c.Answer(answer, allocation);
    return sense::kNone;
}

Sense DriveCore::StartStopUnit(Command& c)
{
    // LoEj and Start together choose the action: byte 4 of 02h opens the tray, 03h closes it, and
    // 01h or 00h leaves it where it is.
    const bool loadEject = (c.cdb[4] & 0x02) != 0;
    const bool start = (c.cdb[4] & 0x01) != 0;
    if (!loadEject) {
        if (start && !m_state.disc)
            return sense::kMediumNotPresentTrayClosed;
        return sense::kNone;
    }
    if (!start) {
        // Checked before any state changes, so a refused eject leaves the recording and the tray
        // as they were. The lock also refuses an eject when the tray is already open.
        if (m_state.settings.removalPrevented)
            return sense::kMediumRemovalPrevented;
        if (!m_state.settings.trayOpen) {
            // Test writing and a pending cue session are ended while the tray still counts as
            // closed; the medium must not leave with either one open.
            EndTestWrite();
            if (m_state.disc && m_state.disc->PendingCue())
                m_state.disc->FinishCueSession(false);
            // The disc stays in m_state while the tray is open. Closing the tray therefore brings
            // the same disc back, and code that asks whether a medium is usable has to look at
            // trayOpen as well.
            m_state.settings.trayOpen = true;
            m_mediaEvent = MediaEvent::MediaRemoval;
            m_operation.reset();
            MarkDirty();
        }
        return sense::kNone;
    }
    // Loading with the tray already closed changes nothing and raises no second NewMedia event.
    if (m_state.settings.trayOpen) {
        m_state.settings.trayOpen = false;
        // With no disc on the tray the event is left alone, so a MediaRemoval that was not yet
        // polled is still reported.
        if (m_state.disc)
            m_mediaEvent = MediaEvent::NewMedia;
        MarkDirty();
    }
    return sense::kNone;
}

Sense DriveCore::PreventAllowMediumRemoval(Command& c)
{
    const bool prevent = (c.cdb[4] & 0x01) != 0;
    // Repeating the present setting does not mark the state as changed.
    if (prevent != m_state.settings.removalPrevented) {
        m_state.settings.removalPrevented = prevent;
        MarkDirty();
    }
    return sense::kNone;
}

Sense DriveCore::GetEventStatusNotification(Command& c)
{
    // MMC-5 6.6: only polled operation; the media class is the one this drive reports.
    if ((c.cdb[1] & 0x01) == 0)
        return sense::kInvalidFieldInCdb;
    const uint16_t allocation = CdbU16(c.cdb, 7);
    std::array<uint8_t, 8> answer{};
    FieldWriter w(answer);
    // Byte 4 is a mask of the requested classes and bit 4 is the media class. Without that bit
    // only the 4-byte header goes back, and the waiting event is kept for a later poll.
    if ((c.cdb[4] & 0x10) == 0) {
        w.At(0).U16Be(2).U8(0x80).U8(0x10); // no event available, media class supported
        c.Answer(std::span(answer).first(4), allocation);
        return sense::kNone;
    }
    uint8_t eventCode = 0;
    switch (m_mediaEvent) {
    case MediaEvent::None:
        eventCode = 0;
        break;
    case MediaEvent::EjectRequest:
        eventCode = 1;
        break;
    case MediaEvent::NewMedia:
        eventCode = 2;
        break;
    case MediaEvent::MediaRemoval:
        eventCode = 3;
        break;
    }
    // An event is reported once. There is a single slot rather than a queue: an eject followed by
    // a load of a disc before the next poll is seen as NewMedia alone.
    m_mediaEvent = MediaEvent::None;
    uint8_t mediaStatus = 0;
    // Bit 1 is medium present and bit 0 is tray open: 02h for a loaded disc, 01h for an open tray
    // even with a disc on it, 00h for a closed empty drive.
    if (m_state.disc && !m_state.settings.trayOpen)
        mediaStatus |= 0x02;
    if (m_state.settings.trayOpen)
        mediaStatus |= 0x01;
    w.At(0).U16Be(6).U8(0x04).U8(0x10);
    w.At(4).U8(eventCode).U8(mediaStatus);
    c.Answer(answer, allocation);
    return sense::kNone;
}

std::vector<uint8_t> DriveCore::CapabilitiesPage(bool) const
{
    // MMC-3 6.3.11 CD/DVD capabilities and mechanical status page, with one write speed
    // descriptor per speed of the loaded medium (CD speeds when none is loaded).
    const MediumTraits& medium = m_state.disc ? m_state.disc->Medium() : Traits(MediumKind::CdR);
    const std::vector<uint16_t> speeds = WriteSpeedsFastestFirst(medium);
    std::vector<uint8_t> page(32 + 4 * speeds.size());
    const uint16_t maximumWrite = MaximumWriteSpeed(medium);
    const uint16_t currentWrite = EffectiveWriteSpeed(medium, m_state.settings.writeSpeedRequest);
    const uint16_t currentRead = EffectiveReadSpeed(medium, m_state.settings.readSpeedRequest);
    FieldWriter w(page);
    w.At(0).U8(0x2A);
    w.At(1).U8(uint8_t(page.size() - 2));
    w.At(2).U8(0x3F); // reads CD-R, CD-RW, method 2, DVD-ROM, DVD-R, DVD-RAM
    w.At(3).U8(0x37); // writes CD-R, CD-RW, DVD-R, DVD-RAM; test write
    w.At(4).U8(0xF1); // BUF, multi-session, mode 2 form 1 and 2, audio play
    w.At(5).U8(0x03); // CD-DA commands, accurate stream
    w.At(6).U8(0x29); // tray loading, eject, lock
    w.At(8).U16Be(medium.readSpeed);
    w.At(10).U16Be(256);
    w.At(12).U16Be(uint16_t(kBufferKiloBytes));
    w.At(14).U16Be(currentRead);
    w.At(18).U16Be(maximumWrite);
    w.At(20).U16Be(currentWrite);
    w.At(28).U16Be(currentWrite);
    w.At(30).U16Be(uint16_t(speeds.size()));
    for (size_t i = 0; i < speeds.size(); ++i)
        w.At(32 + 4 * i + 2).U16Be(speeds[i]);
    return page;
}

Sense DriveCore::ModeSense(Command& c)
{
    const bool six = c.Opcode() == 0x1A; // MODE SENSE (6), which the kernel's sr driver sends
    const uint8_t control = c.cdb[2] >> 6;
    const uint8_t pageCode = c.cdb[2] & 0x3F;
    const uint16_t allocation = six ? c.cdb[4] : CdbU16(c.cdb, 7);
    if (control == 3)
        return sense::kSavingParametersNotSupported;
    auto writeParameters = [&] {
        std::vector<uint8_t> page(m_state.settings.writeParameters.begin(),
                                  m_state.settings.writeParameters.end());
        if (control == 2) {
            const auto defaults = DriveSettings::DefaultWriteParameters();
            page.assign(defaults.begin(), defaults.end());
        } else if (control == 1) {
            std::fill(page.begin() + 2, page.end(), 0xFF);
        }
        return page;
    };
    auto vendorPage = [&] {
        std::vector<uint8_t> page(m_state.settings.vendorPage.begin(),
                                  m_state.settings.vendorPage.end());
        if (control == 2) {
            const auto defaults = DriveSettings::DefaultVendorPage();
            page.assign(defaults.begin(), defaults.end());
        } else if (control == 1)
            std::fill(page.begin() + 2, page.end(), 0x00), page[2] = 0x01;
        return page;
    };
    auto errorRecovery = [&] {
        std::vector<uint8_t> page(12);
        page[0] = 0x01;
        page[1] = 0x0A;
        if (control != 1)
            page[3] = 0x05; // read retry count
        return page;
    };
    auto capabilities = [&] {
        std::vector<uint8_t> page = CapabilitiesPage(control == 2);
        if (control == 1)
            std::fill(page.begin() + 2, page.end(), 0x00);
        return page;
    };
    std::vector<uint8_t> pages;
    auto append = [&](const std::vector<uint8_t>& page) {
        pages.insert(pages.end(), page.begin(), page.end());
    };
    switch (pageCode) {
    case 0x01:
        append(errorRecovery());
        break;
    case 0x05:
        append(writeParameters());
        break;
    case 0x2A:
        append(capabilities());
        break;
    case 0x30:
        append(vendorPage());
        break;
    case 0x3F:
        append(errorRecovery());
        append(writeParameters());
        append(capabilities());
        append(vendorPage());
        break;
    default:
        return sense::kInvalidFieldInCdb;
    }
    // SPC-3 7.4.3 mode parameter header (6 or 10), no block descriptor.
    const size_t headerSize = six ? 4 : 8;
    if (six && pages.size() + headerSize - 1 > 0xFF)
        pages.resize(0xFF + 1 - headerSize);
    std::vector<uint8_t> answer(headerSize + pages.size());
    FieldWriter w(answer);
    if (six)
        w.At(0).U8(uint8_t(answer.size() - 1));
    else
        w.At(0).U16Be(uint16_t(answer.size() - 2));
    w.At(headerSize).Bytes(pages);
    c.Answer(answer, allocation);
    return sense::kNone;
}

Sense DriveCore::ModeSelect10(Command& c)
{
    if ((c.cdb[1] & 0x01) != 0)
        return sense::kSavingParametersNotSupported;
    const uint16_t length = CdbU16(c.cdb, 7);
    const auto parameters = c.Parameters(length);
    if (parameters.size() < length || length < 8)
        return length == 0 ? sense::kNone : sense::kParameterListLengthError;
    ByteReader header(parameters);
    const uint16_t descriptorLength = header.At(6).U16Be();
    size_t offset = 8 + size_t(descriptorLength);
    auto writeParameters = m_state.settings.writeParameters;
    auto vendorPage = m_state.settings.vendorPage;
    while (offset + 2 <= parameters.size()) {
        const uint8_t code = parameters[offset] & 0x3F;
        const size_t pageLength = size_t(parameters[offset + 1]) + 2;
        if (offset + pageLength > parameters.size())
            return sense::kParameterListLengthError;
        const auto page = parameters.subspan(offset, pageLength);
        switch (code) {
        case 0x05: {
            // MMC-5 7.5.4: check what this drive can record before taking the page.
            const uint8_t writeType = page[2] & 0x0F;
            const uint8_t dataBlockType = pageLength > 4 ? page[4] & 0x0F : 8;
            const bool knownBlockType =
                dataBlockType <= 3 || (dataBlockType >= 8 && dataBlockType <= 13);
            const uint8_t sessionFormat = pageLength > 8 ? page[8] : 0;
            if (writeType > 4 || !knownBlockType ||
                (sessionFormat != 0x00 && sessionFormat != 0x10 && sessionFormat != 0x20))
                return sense::kInvalidFieldInParameterList;
            const size_t count = std::min(pageLength, writeParameters.size());
            std::copy_n(page.begin() + 2, count - 2, writeParameters.begin() + 2);
            // The codes go into the Q sub-channel as a cue sheet's do, and are checked alike.
            const auto catalog = CatalogOfPage(writeParameters);
            const auto isrc = IsrcOfPage(writeParameters);
            if ((catalog && !IsCatalogText(*catalog)) || (isrc && !IsIsrcText(*isrc)))
                return sense::kInvalidFieldInParameterList;
            break;
        }
        case 0x30: {
            const size_t count = std::min(pageLength, vendorPage.size());
            std::copy_n(page.begin() + 2, count - 2, vendorPage.begin() + 2);
            break;
        }
        case 0x01:
            break;
        default:
            return sense::kInvalidFieldInParameterList;
        }
        offset += pageLength;
    }
    const bool wasTesting = TestWriteRequested();
    const bool changed = m_state.settings.writeParameters != writeParameters ||
                         m_state.settings.vendorPage != vendorPage;
    m_state.settings.writeParameters = writeParameters;
    m_state.settings.vendorPage = vendorPage;
    if (wasTesting && !TestWriteRequested())
        EndTestWrite();
    // Another write type ends a session-at-once recording that never wrote a block (its host
    // failed at the first write): the disc is blank again, as a drive leaves it.
    constexpr uint8_t kSessionAtOnce = 2;
    if ((writeParameters[2] & 0x0F) != kSessionAtOnce && m_state.disc &&
        DropUnwrittenCue(*m_state.disc))
        MarkDirty();
    if (changed)
        MarkDirty();
    return sense::kNone;
}

} // namespace quillmere::vdrive
