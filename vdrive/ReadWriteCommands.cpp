// Reading and writing blocks, the cue sheet of session-at-once recording, and the commands that
// set speed and recording parameters.

#include "CdText.h"
#include "DriveCore.h"
#include "SubcodeCrc.h"
#include "common/ByteReader.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

namespace quillmere::vdrive {

namespace {

constexpr uint32_t kLeadInBlockBytes = 96; // packed R-W sub-channel of one lead-in block

} // namespace

Sense DriveCore::ReadableBlock(int32_t block, BlockLayout& layout) const
{
    const Disc& disc = CurrentDisc();
    if (disc.RandomWritable()) {
        if (!disc.Formatted())
            return sense::kCannotReadMediumIncompatibleFormat;
        if (block < 0 || block >= int32_t(disc.Capacity()))
            return sense::kLogicalBlockAddressOutOfRange;
        layout = BlockLayout{};
        return sense::kNone;
    }
    auto track = disc.TrackContaining(block);
    const int32_t readableEnd =
        track ? (track->closed ? track->End() - int32_t(track->runOut) : track->NextWritable()) : 0;
    if (!track || block < track->start || block >= readableEnd)
        return sense::kLogicalBlockAddressOutOfRange;
    layout = track->layout;
    return sense::kNone;
}

Sense DriveCore::Read10(Command& c)
{
    if (auto notReady = MediumNotReady())
        return *notReady;
    const int32_t address = int32_t(CdbU32(c.cdb, 2));
    const uint32_t blocks = CdbU16(c.cdb, 7);
    if (blocks == 0)
        return sense::kNone;
    if (!c.buffer || uint64_t(c.bufferLength) < uint64_t(blocks) * 2048)
        return sense::kInvalidFieldInCdb;
    bool changed = false;
    const auto fault = m_faults.BeforeRead(address, blocks, changed);
    m_faultsDirty |= changed;
    if (fault)
        return *fault;
    const uint32_t slotSize = SlotSize();
    std::vector<uint8_t> slot;
    for (uint32_t i = 0; i < blocks;) {
        const int32_t block = address + int32_t(i);
        BlockLayout layout;
        if (const Sense readable = ReadableBlock(block, layout); readable != sense::kNone)
            return readable;
        if (layout.audio)
            return sense::kIllegalModeForThisTrack;
        if (slotSize == 2048) {
            // Stored blocks are the user data: a run of readable blocks is read in one go,
            // straight into the host's buffer.
            uint32_t run = 1;
            BlockLayout next;
            while (i + run < blocks &&
                   ReadableBlock(block + int32_t(run), next) == sense::kNone && next == layout)
                ++run;
            if (auto status = m_store.Read(SlotOffset(block), {c.buffer + size_t(i) * 2048,
                                                               size_t(run) * 2048});
                !status)
                return sense::kUnrecoveredReadError;
            i += run;
            c.answered = i * 2048;
            continue;
        }
        slot.resize(slotSize);
        if (auto status = m_store.Read(SlotOffset(block), slot); !status)
            return sense::kUnrecoveredReadError;
        const size_t offset = std::min<size_t>(layout.userOffset, slot.size() - 2048);
        std::memcpy(c.buffer + size_t(i) * 2048, slot.data() + offset, 2048);
        c.answered = (i + 1) * 2048;
        ++i;
    }
    return sense::kNone;
}

namespace {

uint8_t Bcd(uint32_t value)
{
    return uint8_t((value / 10) << 4 | value % 10);
}

// Control bits and ADR of a Q frame of the track.
uint8_t ControlAdr(const Track& track, uint8_t adr)
{
    return uint8_t((track.layout.audio ? 0x00 : 0x40) | adr);
}

// The frame within the second of the absolute time (AFRAME), as BCD.
uint8_t AbsoluteFrame(int32_t block)
{
    uint8_t minute, second, frame;
    AddressToMsf(block, minute, second, frame);
    return Bcd(frame);
}

void SealQ(std::array<uint8_t, 16>& q)
{
    const uint16_t crc = SubcodeCrc(std::span(q).first(10));
    q[10] = uint8_t(crc >> 8);
    q[11] = uint8_t(crc);
}

// Mode 1 Q (ADR 1): track, index, the time within the track (counting down in a pregap) and
// the absolute time, as BCD.
std::array<uint8_t, 16> PositionQ(const Track& track, int32_t block)
{
    uint8_t index = block < track.start ? 0 : 1;
    for (size_t n = 0; n < track.extraIndexes.size(); ++n)
        if (block >= track.extraIndexes[n])
            index = uint8_t(n + 2);
    std::array<uint8_t, 16> q{};
    uint8_t minute, second, frame;
    AddressToMsf(std::abs(block - track.start) - kCdPregapBlocks, minute, second, frame);
    q[0] = ControlAdr(track, 0x01);
    q[1] = Bcd(track.number);
    q[2] = Bcd(index);
    q[3] = Bcd(minute);
    q[4] = Bcd(second);
    q[5] = Bcd(frame);
    AddressToMsf(block, minute, second, frame);
    q[7] = Bcd(minute);
    q[8] = Bcd(second);
    q[9] = Bcd(frame);
    SealQ(q);
    return q;
}

// Mode 2 Q (ADR 2): the 13 catalog digits as BCD in the first 52 bits after CONTROL/ADR, then
// zeros, then AFRAME.
std::array<uint8_t, 16> CatalogQ(const Track& track, const std::string& catalog, int32_t block)
{
    std::array<uint8_t, 16> q{};
    q[0] = ControlAdr(track, 0x02);
    for (size_t n = 0; n < 13; ++n)
        q[1 + n / 2] |= uint8_t((catalog[n] - '0') << (n % 2 ? 0 : 4));
    q[9] = AbsoluteFrame(block);
    SealQ(q);
    return q;
}

// Mode 3 Q (ADR 3): I1-I5 in six bits each (characters from '0', so 'A' is 11h), two zero
// bits, I6-I12 as BCD, four zero bits, then AFRAME.
std::array<uint8_t, 16> IsrcQ(const Track& track, int32_t block)
{
    std::array<uint8_t, 16> q{};
    q[0] = ControlAdr(track, 0x03);
    uint64_t bits = 0;
    for (size_t n = 0; n < 5; ++n)
        bits = bits << 6 | uint64_t(track.isrc[n] - '0');
    bits <<= 2;
    for (size_t n = 5; n < 12; ++n)
        bits = bits << 4 | uint64_t(track.isrc[n] - '0');
    bits <<= 4; // 30 + 2 + 28 + 4 = 64 bits in bytes 1-8
    for (size_t n = 0; n < 8; ++n)
        q[1 + n] = uint8_t(bits >> (56 - 8 * n));
    q[9] = AbsoluteFrame(block);
    SealQ(q);
    return q;
}

bool IsrcEncodable(const std::string& isrc)
{
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return isrc.size() == 12 &&
           std::all_of(isrc.begin(), isrc.begin() + 5,
                       [&](char c) { return digit(c) || (c >= 'A' && c <= 'Z'); }) &&
           std::all_of(isrc.begin() + 5, isrc.end(), digit);
}

// Where in each run of 100 blocks (by absolute address) an audio block carries the catalog
// number or the track's ISRC in place of its position, as a recorder does at least once in
// every 100 blocks. Index 0 (the pause) carries no ISRC, and the block that opens a track or
// an index keeps its position so that index changes read where they are.
constexpr int32_t kCatalogSlot = 25;
constexpr int32_t kIsrcSlot = 75;

bool OpensIndex(const Track& track, int32_t block)
{
    return block == track.pregapStart || block == track.start ||
           std::find(track.extraIndexes.begin(), track.extraIndexes.end(), block) !=
               track.extraIndexes.end();
}

// MMC-5 6.19.2.4 formatted Q sub-channel of a block: the 12 bytes of the Q frame, CRC last.
std::array<uint8_t, 16> FormattedQ(const Track& track, const std::string& catalog, int32_t block)
{
    const int32_t slot = (block % 100 + 100) % 100;
    if (track.layout.audio && !OpensIndex(track, block)) {
        if (slot == kCatalogSlot && catalog.size() == 13 &&
            std::all_of(catalog.begin(), catalog.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return CatalogQ(track, catalog, block);
        if (slot == kIsrcSlot && block >= track.start && IsrcEncodable(track.isrc))
            return IsrcQ(track, block);
    }
    return PositionQ(track, block);
}

// MMC-5 6.19.2.4 raw P-W sub-channel: 96 bytes, bit 7 of each the P channel (set in a pause),
// bit 6 the Q channel; R-W hold nothing here.
std::array<uint8_t, 96> RawPw(const std::array<uint8_t, 16>& q, bool pause)
{
    std::array<uint8_t, 96> raw{};
    for (size_t bit = 0; bit < 96; ++bit)
        raw[bit] = uint8_t((pause ? 0x80 : 0) | ((q[bit / 8] >> (7 - bit % 8)) & 1) << 6);
    return raw;
}

} // namespace

Sense DriveCore::ReadCd(Command& c)
{
    // MMC-5 6.19: the user data of data blocks, or the 2352 bytes of CD-DA blocks (pregaps of
    // audio tracks included), each with the formatted Q or the raw P-W sub-channel when asked.
    // Raw data blocks (sync, headers, EDC/ECC) and R-W sub-channel are refused: the recorder
    // keeps only what the host wrote.
    if (auto notReady = MediumNotReady())
        return *notReady;
    if (!IsCd(CurrentDisc().Kind()))
        return sense::kCannotReadMediumIncompatibleFormat;
    const uint8_t expected = (c.cdb[1] >> 2) & 0x07; // 0 any, 1 CD-DA, 2 mode 1, 3-5 mode 2
    const int32_t address = int32_t(CdbU32(c.cdb, 2));
    const uint32_t blocks = uint32_t(c.cdb[6]) << 16 | uint32_t(c.cdb[7]) << 8 | c.cdb[8];
    const uint8_t fields = c.cdb[9];
    const uint8_t subchannel = c.cdb[10] & 0x07;
    if (subchannel > 2 || (fields & 0x10) == 0 || (fields & 0x06) != 0)
        return sense::kInvalidFieldInCdb;
    const Disc& disc = CurrentDisc();
    std::vector<uint8_t> slot(SlotSize());
    uint32_t at = 0;
    for (uint32_t i = 0; i < blocks; ++i) {
        const int32_t block = address + int32_t(i);
        BlockLayout layout;
        std::optional<Track> track = disc.TrackContaining(block);
        bool readable = ReadableBlock(block, layout) == sense::kNone;
        if (!readable) {
            // The pregap of an audio track, recorded as part of the session.
            for (const auto& t : disc.Tracks())
                if (t.layout.audio && block >= t.pregapStart && block < t.start &&
                    (t.closed || t.written > 0)) {
                    track = t;
                    layout = t.layout;
                    readable = true;
                }
        }
        if (!readable || !track)
            return sense::kLogicalBlockAddressOutOfRange;
        if ((expected == 1 && !layout.audio) || (expected >= 2 && layout.audio))
            return sense::kIllegalModeForThisTrack;
        if (!layout.audio && (fields & 0xE8) != 0)
            return sense::kInvalidFieldInCdb;
        const uint32_t size = (layout.audio ? 2352 : 2048) + (subchannel == 2   ? 16
                                                              : subchannel == 1 ? 96
                                                                                : 0);
        if (!c.buffer || uint64_t(at) + size > c.bufferLength)
            return sense::kInvalidFieldInCdb;
        if (auto status = m_store.Read(SlotOffset(block), slot); !status)
            return sense::kUnrecoveredReadError;
        const size_t offset =
            layout.audio ? 0 : std::min<size_t>(layout.userOffset, slot.size() - 2048);
        const uint32_t user = layout.audio ? 2352 : 2048;
        std::memcpy(c.buffer + at, slot.data() + offset, user);
        if (subchannel != 0) {
            const auto q = FormattedQ(*track, disc.catalog, block);
            if (subchannel == 2)
                std::memcpy(c.buffer + at + user, q.data(), q.size());
            else
                std::memcpy(c.buffer + at + user, RawPw(q, block < track->start).data(), 96);
        }
        at += size;
        c.answered = at;
    }
    return sense::kNone;
}

// Puts host blocks into the fixed-size slots of the store. A shorter host block is padded with
// zeros, a longer one is cut at the slot size. The data must hold blocks * hostBytes bytes; the
// callers check that against the command buffer beforehand.
Sense DriveCore::StoreBlocks(int32_t address, uint32_t blocks, const BlockLayout& layout,
                             const uint8_t* data)
{
    if (m_testBaseline || TestWriteRequested())
        return sense::kNone; // a test write records nothing
    const uint32_t slot = SlotSize();
    const uint32_t kept = std::min<uint32_t>(layout.hostBytes, slot);
    // This also holds for host blocks larger than a slot, which cannot go out in one write. With
    // 2352-byte slots and 2448-byte host blocks, the loop below keeps 2352 bytes and still steps
    // 2448 through the data.
    if (kept == slot) {
        // Whole slots: one write when the host blocks are exactly the slots.
        if (layout.hostBytes == slot) {
            auto status =
                m_store.Write(SlotOffset(address), std::span(data, size_t(blocks) * slot));
            return status ? sense::kNone : sense::kWriteError;
        }
    }
    std::vector<uint8_t> staging(slot);
    for (uint32_t i = 0; i < blocks; ++i) {
        std::fill(staging.begin(), staging.end(), 0);
        std::memcpy(staging.data(), data + size_t(i) * layout.hostBytes, kept);
        // Blocks stored before a failure stay in the store; the caller keeps its write position
        // back instead.
        if (!m_store.Write(SlotOffset(address + int32_t(i)), staging))
            return sense::kWriteError;
    }
    return sense::kNone;
}

void DriveCore::PaceWrite(uint32_t bytes)
{
    const uint32_t speed =
        EffectiveWriteSpeed(m_state.disc->Medium(), m_state.settings.writeSpeedRequest);
    const uint32_t pacing = m_state.settings.pacing;
    const uint32_t drain = pacing == kPacingOff || pacing == kPacingAtWriteSpeed
                               ? speed
                               : std::min<uint32_t>(pacing, speed);
    // The host waits as a drive with a full buffer makes it wait, but after the command has
    // released the recorder: other hosts' commands (another program asking what the drive
    // holds, or whether a job holds it) are not kept waiting behind the drained data.
    m_pacedWait += m_buffer.Accept(bytes, drain, pacing != kPacingOff);
}

Sense DriveCore::Write10(Command& c)
{
    if (auto notReady = MediumNotReady())
        return *notReady;
    const int32_t address = int32_t(CdbU32(c.cdb, 2));
    const uint32_t blocks = CdbU16(c.cdb, 7);
    if (blocks == 0)
        return sense::kNone;
    bool changed = false;
    const FaultOutcome fault = m_faults.BeforeWrite(address, blocks, changed);
    m_faultsDirty |= changed;
    if (fault.sense)
        return *fault.sense;
    m_writtenSinceSync = true;

    Disc& disc = MutableDisc(true);
    if (disc.PendingCue())
        return WriteCueSession(c, address, blocks);

    const auto& page = m_state.settings.writeParameters;
    const uint8_t writeType = page[2] & 0x0F;
    BlockLayout layout;
    bool packet = false;
    bool fixedPacket = false;
    if (disc.RandomWritable()) {
        layout = BlockLayout{};
    } else if (IsCd(disc.Kind())) {
        // MMC-5 7.5.4: packet (0) and track-at-once (1) take blocks as the page describes; a
        // session-at-once write needs its cue sheet first, raw writing is not offered.
        if (writeType == 2)
            return sense::kCommandSequenceError;
        if (writeType != 0 && writeType != 1)
            return sense::kIllegalModeForThisTrack;
        const bool audio = (page[3] & 0x04) == 0;
        auto pageLayout = LayoutForDataBlockType(page[4] & 0x0F, audio);
        if (!pageLayout)
            return sense::kIllegalModeForThisTrack;
        layout = *pageLayout;
        packet = writeType == 0;
        fixedPacket = packet && (page[3] & 0x20) != 0;
    } else if (disc.Kind() == MediumKind::DvdMinusR || disc.Kind() == MediumKind::DvdMinusRw) {
        // Incremental recording of a sequential DVD-R/-RW writes variable packets whatever the
        // page's FP bit says (a drive reports FP only for a restricted overwrite disc, and
        // growisofs will not append to a track it sees as fixed packets).
        packet = writeType == 0;
    }
    if (!c.buffer || uint64_t(c.bufferLength) < uint64_t(blocks) * layout.hostBytes)
        return sense::kInvalidFieldInCdb;

    Disc updated = disc;
    const Sense accepted = disc.RandomWritable()
                               ? updated.AcceptRandomWrite(address, blocks)
                               : updated.AcceptWrite(address, blocks, layout, packet, fixedPacket);
    if (accepted != sense::kNone)
        return accepted;
    if (const Sense stored = StoreBlocks(address, blocks, layout, c.buffer); stored != sense::kNone)
        return stored;
    // MMC-5 7.5.4: an audio track opened by this write takes the page's ISRC, and the disc its
    // catalog number, into the Q sub-channel, as a cue sheet gives them in session-at-once.
    if (IsCd(disc.Kind()) && layout.audio && updated.Tracks().size() > disc.Tracks().size()) {
        if (const auto isrc = IsrcOfPage(page))
            updated.SetTrackIsrc(updated.Tracks().back().number, *isrc);
        if (const auto catalog = CatalogOfPage(page))
            updated.catalog = *catalog;
    }
    disc = std::move(updated);

    PaceWrite(blocks * layout.hostBytes);
    return sense::kNone;
}

// Takes the blocks of a session whose cue sheet was accepted. Blocks must arrive without gaps from
// nextWritable up to the lead-out. The cue is changed in place, not through a copy as in Write10,
// and nextWritable moves only after the last block of the command is stored.
Sense DriveCore::WriteCueSession(Command& c, int32_t address, uint32_t blocks)
{
    Disc& disc = *m_state.disc;
    CueSession& cue = *disc.PendingCue();
    // A host that announced CD-Text in the lead-in may still start at the first pregap.
    if (cue.textInLeadIn && cue.nextWritable == cue.leadInStart && address == cue.firstAddress)
        cue.nextWritable = cue.firstAddress;
    if (address != cue.nextWritable)
        return sense::kInvalidAddressForWrite;
    // The sum is made in 64 bits so it cannot wrap. The lead-out block itself is excluded: with
    // the lead-out at 1000, ten blocks from 990 pass and eleven are refused.
    if (int64_t(address) + blocks > cue.leadOutAddress)
        return sense::kEndOfUserAreaEncountered;
    // Blocks of one command may change size only at a lead-in or track boundary.
    uint64_t offset = 0;
    // Block sizes can differ within one command, so offset tracks the bytes used so far and the
    // buffer length is checked block by block.
    for (uint32_t i = 0; i < blocks; ++i) {
        const int32_t block = address + int32_t(i);
        // Below the first pregap the host sends only sub-channel data, 96 bytes a block, which
        // goes into the cue session and not into the store.
        if (block < cue.firstAddress) {
            if (offset + kLeadInBlockBytes > c.bufferLength || !c.buffer)
                return sense::kInvalidFieldInCdb;
            // Collecting stops at the size of a full lead-in, which bounds the memory used;
            // further lead-in blocks are still consumed from the buffer.
            if (cue.leadInSubchannel.size() < size_t(kCdLeadIn) * kLeadInBlockBytes)
                cue.leadInSubchannel.insert(cue.leadInSubchannel.end(), c.buffer + offset,
                                            c.buffer + offset + kLeadInBlockBytes);
            offset += kLeadInBlockBytes;
            continue;
        }
        auto layout = cue.LayoutAt(block);
        if (!layout)
            return sense::kIllegalModeForThisTrack;
        if (offset + layout->hostBytes > c.bufferLength || !c.buffer)
            return sense::kInvalidFieldInCdb;
        // Stored singly, since the next block may belong to a track with another layout.
        if (const Sense stored = StoreBlocks(block, 1, *layout, c.buffer + offset);
            stored != sense::kNone)
            return stored;
        offset += layout->hostBytes;
    }
    cue.nextWritable = address + int32_t(blocks);
    MarkWritten();
    PaceWrite(uint32_t(offset));
    return sense::kNone;
}

bool DriveCore::DropUnwrittenCue(Disc& disc)
{
    if (!disc.PendingCue() || disc.PendingCue()->nextWritable != disc.PendingCue()->firstAddress)
        return false;
    Disc::Raw raw = disc.ToRaw();
    raw.cue.reset();
    Disc replaced = Disc::FromRaw(std::move(raw));
    replaced.title = disc.title;
    replaced.performer = disc.performer;
    replaced.timestamp = disc.timestamp;
    replaced.catalog = disc.catalog;
    disc = std::move(replaced);
    return true;
}

Sense DriveCore::SendCueSheet(Command& c)
{
    if (auto notReady = MediumNotReady())
        return *notReady;
    const uint32_t length = uint32_t(c.cdb[6]) << 16 | uint32_t(c.cdb[7]) << 8 | c.cdb[8];
    Disc& disc = *m_state.disc;
    if (!IsCd(disc.Kind()))
        return sense::kIncompatibleMediumInstalled;
    if ((m_state.settings.writeParameters[2] & 0x0F) != 2)
        return sense::kCommandSequenceError;
    const auto parameters = c.Parameters(length);
    if (length == 0 || length % 8 != 0 || parameters.size() < length)
        return sense::kParameterListLengthError;
    bool changed = false;
    auto refused = m_faults.BeforeRefusable(FaultKind::RefuseCueSheet, changed);
    m_faultsDirty |= changed;
    if (refused)
        return *refused;
    auto invisible = disc.InvisibleTrack();
    // A cue sheet sent again before any block: it replaces the first one.
    if (!invisible && DropUnwrittenCue(disc))
        invisible = disc.InvisibleTrack();
    if (!invisible || invisible->written != 0)
        return sense::kCommandSequenceError;

    // MMC-5 6.33: lead-in first, tracks in order with their index points, lead-out last; the
    // absolute times of the track entries rise strictly (a track or an index without a single
    // block is refused, as a drive refuses it).
    CueSession cue;
    std::string catalog;
    std::map<uint8_t, std::string> isrcs;
    for (uint32_t offset = 0; offset < length; offset += 8) {
        const auto bytes = parameters.subspan(offset, 8);
        const uint8_t adr = bytes[0] & 0x0F;
        // ADR 2: the catalog number, N1-N7 then N8-N13; ADR 3: a track's ISRC, I1-I6 then
        // I7-I12 after its track number.
        if (adr == 2) {
            catalog.append(bytes.begin() + 1, bytes.begin() + (catalog.empty() ? 8 : 7));
            continue;
        }
        if (adr == 3) {
            isrcs[bytes[1]].append(bytes.begin() + 2, bytes.end());
            continue;
        }
        ByteReader r(bytes);
        CueEntry e;
        e.controlAddress = r.U8();
        e.trackNumber = r.U8();
        e.index = r.U8();
        e.dataForm = r.U8();
        e.scms = r.U8();
        const uint8_t minute = r.U8();
        const uint8_t second = r.U8();
        const uint8_t frame = r.U8();
        if (second >= 60 || frame >= 75 || adr > 3)
            return sense::kInvalidFieldInParameterList;
        e.address = MsfToAddress(minute, second, frame);
        if (adr == 1)
            cue.entries.push_back(e);
    }
    if (!catalog.empty() && !IsCatalogText(catalog))
        return sense::kInvalidFieldInParameterList;
    cue.catalog = catalog;
    for (const auto& [track, isrc] : isrcs) {
        if (!IsIsrcText(isrc))
            return sense::kInvalidFieldInParameterList;
        cue.isrcs[track] = isrc;
    }
    const auto& entries = cue.entries;
    if (entries.size() < 3 || entries.front().trackNumber != 0 ||
        entries.back().trackNumber != 0xAA)
        return sense::kInvalidFieldInParameterList;
    uint8_t expectedTrack = uint8_t(invisible->number);
    int32_t previous = INT32_MIN;
    bool firstTrackEntry = true;
    for (size_t i = 1; i + 1 < entries.size(); ++i) {
        const CueEntry& e = entries[i];
        if (e.trackNumber < 1 || e.trackNumber > MaxTrackNumber(disc.Kind()) ||
            e.address <= previous)
            return sense::kInvalidFieldInParameterList;
        if (firstTrackEntry) {
            if (e.trackNumber != expectedTrack || e.address != invisible->pregapStart)
                return sense::kInvalidFieldInParameterList;
            cue.firstAddress = e.address;
            firstTrackEntry = false;
        } else if (e.trackNumber != entries[i - 1].trackNumber) {
            if (e.trackNumber != uint8_t(entries[i - 1].trackNumber + 1) || e.index > 1)
                return sense::kInvalidFieldInParameterList;
        } else if (e.index != uint8_t(entries[i - 1].index + 1)) {
            return sense::kInvalidFieldInParameterList;
        }
        if (!LayoutForCueDataForm(e.dataForm, e.controlAddress) || (e.dataForm & 0xC0) != 0)
            return sense::kInvalidFieldInParameterList;
        previous = e.address;
    }
    // Every track needs its index 1.
    for (size_t i = 1; i + 1 < entries.size(); ++i) {
        const bool lastOfTrack = entries[i + 1].trackNumber != entries[i].trackNumber;
        if (lastOfTrack && entries[i].index == 0)
            return sense::kInvalidFieldInParameterList;
    }
    cue.leadOutAddress = entries.back().address;
    if (cue.leadOutAddress <= previous || cue.leadOutAddress > int32_t(disc.Capacity()))
        return sense::kInvalidFieldInParameterList;
    // A lead-in data form with sub-channel (01b in bits 7-6) carries CD-Text packs that the
    // host writes into the lead-in from its first block.
    cue.textInLeadIn = (entries.front().dataForm & 0xC0) == 0x40;
    cue.leadInStart =
        cue.textInLeadIn && invisible->session == 1 ? kCdAtipLeadInStart : cue.firstAddress;
    cue.nextWritable = cue.leadInStart;
    if (!cue.textInLeadIn)
        cue.leadInStart = cue.firstAddress;
    MutableDisc();
    return disc.BeginCueSession(std::move(cue));
}

// Keeps the requests as sent; PaceWrite works out the effective write speed from the stored value
// at each write. The state is marked dirty only when a value really changes.
Sense DriveCore::SetCdSpeed(Command& c)
{
    // MMC-5 6.37: speeds in kB/s, FFFFh for the fastest.
    const auto before =
        std::pair(m_state.settings.readSpeedRequest, m_state.settings.writeSpeedRequest);
    m_state.settings.readSpeedRequest = CdbU16(c.cdb, 2);
    m_state.settings.writeSpeedRequest = CdbU16(c.cdb, 4);
    if (before != std::pair(m_state.settings.readSpeedRequest, m_state.settings.writeSpeedRequest))
        MarkDirty();
    return sense::kNone;
}

// Derives the same two speed requests as SetCdSpeed, but from a size and a time: 11080 kB in 1000
// ms gives 11080 kB/s, which is 8x DVD.
Sense DriveCore::SetStreaming(Command& c)
{
    const uint8_t type = c.cdb[8];
    const uint16_t length = CdbU16(c.cdb, 9);
    if (type != 0)
        return sense::kInvalidFieldInCdb;
    const auto parameters = c.Parameters(length);
    // The last field read starts at byte 24 and is 4 bytes long, hence the minimum of 28.
    if (length < 28 || parameters.size() < 28)
        return sense::kParameterListLengthError;
    // MMC-5 6.39.3.1 performance descriptor: sizes in kB, times in ms.
    ByteReader r(parameters);
    const bool restoreDefaults = (r.At(0).U8() & 0x04) != 0;
    const uint32_t readSize = r.At(12).U32Be();
    const uint32_t readTime = r.U32Be();
    const uint32_t writeSize = r.U32Be();
    const uint32_t writeTime = r.U32Be();
    const auto before =
        std::pair(m_state.settings.readSpeedRequest, m_state.settings.writeSpeedRequest);
    if (restoreDefaults) {
        m_state.settings.readSpeedRequest = 0xFFFF;
        m_state.settings.writeSpeedRequest = 0xFFFF;
    } else {
        // A zero time or size leaves the earlier request in place, and this also keeps the
        // division from having a zero divisor. The product needs 64 bits, as sizes above 4294967
        // kB times 1000 exceed 32. Results are capped at FFFFh, which asks for the fastest speed.
        if (readTime != 0 && readSize != 0)
            m_state.settings.readSpeedRequest =
                uint16_t(std::min<uint64_t>(0xFFFF, uint64_t(readSize) * 1000 / readTime));
        if (writeTime != 0 && writeSize != 0)
            m_state.settings.writeSpeedRequest =
                uint16_t(std::min<uint64_t>(0xFFFF, uint64_t(writeSize) * 1000 / writeTime));
    }
    if (before != std::pair(m_state.settings.readSpeedRequest, m_state.settings.writeSpeedRequest))
        MarkDirty();
    return sense::kNone;
}

// Succeeds whenever a medium is ready; the parameters are not read and no state changes.
Sense DriveCore::SendOpcInformation(Command&)
{
    if (auto notReady = MediumNotReady())
        return *notReady;
    return sense::kNone;
}

// Only the time stamp format changes the disc. Other formats are accepted without effect once the
// medium and the parameter length pass the checks.
Sense DriveCore::SendDvdStructure(Command& c)
{
    if (auto notReady = MediumNotReady())
        return *notReady;
    const uint8_t format = c.cdb[7];
    const uint16_t length = CdbU16(c.cdb, 8);
    Disc& disc = *m_state.disc;
    if (IsCd(disc.Kind()))
        return sense::kIncompatibleMediumInstalled;
    const auto parameters = c.Parameters(length);
    if (parameters.size() < length)
        return sense::kParameterListLengthError;
    if (format == 0x0F) {
        // MMC-5 6.34.3.4 time stamp: YYYYMMDDHHMMSS after an 8-byte header.
        if (length < 22)
            return sense::kParameterListLengthError;
        // Bytes 8 to 21 hold the 14 digits, which is why at least 22 bytes are required. The stamp
        // replaces the old one only if all of them are digits.
        std::string stamp(parameters.begin() + 8, parameters.begin() + 22);
        if (!std::all_of(stamp.begin(), stamp.end(),
                         [](char ch) { return ch >= '0' && ch <= '9'; }))
            return sense::kInvalidFieldInParameterList;
        disc.timestamp = stamp;
        MarkDirty();
    }
    return sense::kNone;
}

} // namespace quillmere::vdrive
