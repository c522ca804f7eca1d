// What the drive and the medium tell about themselves: features and profiles, disc and track
// information, the table of contents, capacities and the buffer.

#include "CdText.h"
#include "DriveCore.h"
#include "common/FieldWriter.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace quillmere::vdrive {

namespace {

// One feature descriptor before it is turned into bytes. The data excludes the four header bytes,
// and its length must fit into one byte and be a multiple of four.
struct Feature
{
    uint16_t code;
    uint8_t version;
    bool persistent;
    bool current;
    std::vector<uint8_t> data;
};

// Every profile this drive can hold, in descending order (MMC-5 5.3.1).
constexpr uint16_t kProfiles[] = {
    kProfileHdDvdR,
    kProfileHdDvdRom,
    kProfileBdRe,
    kProfileBdRSequential,
    kProfileBdRom,
    kProfileDvdPlusRDualLayer,
    kProfileDvdPlusR,
    kProfileDvdPlusRw,
    kProfileDvdMinusRwSequential,
    kProfileDvdMinusRwRestricted,
    kProfileDvdRam,
    kProfileDvdMinusR,
    kProfileDvdRom,
    kProfileCdRw,
    kProfileCdR,
    kProfileCdRom,
};

// Most significant byte first: 2048 becomes 00 00 08 00.
std::vector<uint8_t> Be32(uint32_t value)
{
    return {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
}

// Writes four bytes in either form at the writer's present position, so the layout around it does
// not depend on msf. In block form a negative address keeps its two's complement bits: -150
// becomes FFFFFF6A.
void WriteAddress(FieldWriter& w, int32_t address, bool msf)
{
    if (!msf) {
        w.U32Be(uint32_t(address));
        return;
    }
    uint8_t minute, second, frame;
    AddressToMsf(address, minute, second, frame);
    w.U8(0).U8(minute).U8(second).U8(frame);
}

// DVD book types of the physical format information (MMC-5 6.29.2.1).
constexpr std::pair<MediumKind, uint8_t> kDvdBookTypes[] = {
    {MediumKind::DvdRam, 0x1},     {MediumKind::DvdMinusR, 0x2},
    {MediumKind::DvdMinusRw, 0x3}, {MediumKind::DvdPlusRw, 0x9},
    {MediumKind::DvdPlusR, 0xA},   {MediumKind::DvdPlusRDualLayer, 0xE},
};

// A closed track counts even with no blocks written. What this leaves out of the table of contents
// are open tracks that are still blank.
bool TrackRecorded(const Track& track)
{
    return track.written > 0 || track.closed;
}

} // namespace

// Answers without a medium as well, so it does not ask MediumNotReady. It builds the full feature
// table with the current flags for the loaded disc, then filters it by the request and fills in
// the header last.
Sense DriveCore::GetConfiguration(Command& c)
{
    const uint8_t requestType = c.cdb[1] & 0x03;
    const uint16_t startingFeature = CdbU16(c.cdb, 2);
    const uint16_t allocation = CdbU16(c.cdb, 7);
    const bool loaded = m_state.disc && !m_state.settings.trayOpen && !m_stateProblem;
    const uint16_t profile = loaded ? m_state.disc->Profile() : kProfileNone;
    // The CD values for an empty drive are mere placeholders: the flags below also test loaded, so
    // no CD feature becomes current through them.
    const MediumFamily family = loaded ? m_state.disc->Medium().family : MediumFamily::Cd;
    const MediumKind kind = loaded ? m_state.disc->Kind() : MediumKind::CdR;
    const bool cd = loaded && family == MediumFamily::Cd;
    const bool dvd = loaded && family == MediumFamily::Dvd;
    const bool bd = loaded && family == MediumFamily::Bd;
    const bool hdDvd = loaded && family == MediumFamily::HdDvd;
    const bool restricted = loaded && m_state.disc->RestrictedOverwrite();
    // False while nothing is loaded, which also lets "is(...) && m_state.disc->..." below skip the
    // access to a missing disc.
    auto is = [&](MediumKind k) { return loaded && kind == k; };

    std::vector<Feature> features;
    {
        std::vector<uint8_t> list;
        for (uint16_t p : kProfiles) {
            list.push_back(uint8_t(p >> 8));
            list.push_back(uint8_t(p));
            // Each profile takes four bytes: the number, a flag that marks the loaded medium's
            // profile as current, and a zero. Sixteen profiles make 64 bytes of data.
            list.push_back(p == profile ? 0x01 : 0x00);
            list.push_back(0);
        }
        features.push_back({0x0000, 0, true, true, list});
    }
    features.push_back({0x0001, 2, true, true, {0, 0, 0, 1, 0x03, 0, 0, 0}}); // Core: SCSI
    features.push_back({0x0002, 1, true, true, {0x02, 0, 0, 0}});             // Morphing
    features.push_back({0x0003, 0, true, true, {0x29, 0, 0, 0}});             // Removable Medium
    {
        // Blocks per writable unit: 1 for CD, 32 for BD, and 16 for the rest, an empty drive
        // included. The 0x08 in the data below is part of the block size 0x00000800, or 2048.
        const uint16_t blocking = cd ? 1 : (bd ? 32 : 16);
        features.push_back({0x0010,
                            0,
                            false,
                            loaded,
                            {0, 0, 0x08, 0, uint8_t(blocking >> 8), uint8_t(blocking), 0, 0}});
    }
    features.push_back({0x001D, 0, false, cd, {}});                  // Multi-Read
    features.push_back({0x001E, 2, false, cd, {0x01, 0, 0, 0}});     // CD Read, CD-Text
    features.push_back({0x001F, 1, false, dvd, {0x01, 0, 0x03, 0}}); // DVD Read
    {
        const bool randomWritable =
            is(MediumKind::DvdRam) || (is(MediumKind::BdRe) && m_state.disc->Formatted());
        // The last block address, hence the capacity less one; 0 stands in when there is no disc
        // to ask. With the block size, the blocking and two closing bytes the data comes to 12
        // bytes.
        std::vector<uint8_t> data = Be32(loaded ? m_state.disc->Capacity() - 1 : 0);
        const auto blockSize = Be32(2048);
        data.insert(data.end(), blockSize.begin(), blockSize.end());
        data.push_back(0);
        data.push_back(bd ? 32 : 16);
        data.push_back(0);
        data.push_back(0);
        features.push_back({0x0020, 1, false, randomWritable, data});
    }
    {
        // A DVD-RW counts here only while it is written sequentially. In restricted overwrite this
        // feature is not current, and 0x0026 and 0x002C are current instead.
        const bool incremental = is(MediumKind::CdR) || is(MediumKind::CdRw) ||
                                 is(MediumKind::DvdMinusR) ||
                                 (is(MediumKind::DvdMinusRw) && !restricted);
        // Data block types 0-3, 8, 10, 12, 13; BUF, ARSV; one link size.
        features.push_back({0x0021,
                            1,
                            false,
                            incremental,
                            {0x35, 0x0F, 0x03, 0x01, uint8_t(cd ? 7 : 16), 0, 0, 0}});
    }
    features.push_back({0x0023,
                        1,
                        false,
                        is(MediumKind::DvdPlusRw) || is(MediumKind::BdRe) ||
                            is(MediumKind::DvdMinusRw) || is(MediumKind::DvdRam),
                        {0, 0, 0, 0, 0, 0, 0, 0}}); // Formattable
    features.push_back({0x0024,
                        0,
                        false,
                        is(MediumKind::DvdRam) || is(MediumKind::BdRe),
                        {0x80, 0, 0, 0}});                  // Defect Management
    features.push_back({0x0026, 0, false, restricted, {}}); // Restricted Overwrite
    features.push_back({0x0027, 0, false, is(MediumKind::CdRw), {0, 0, 0, 0}}); // CD-RW CAV Write
    features.push_back({0x002A, 1, false, is(MediumKind::DvdPlusRw), {0x01, 0, 0, 0}}); // DVD+RW
    features.push_back({0x002B, 0, false, is(MediumKind::DvdPlusR), {0x01, 0, 0, 0}});  // DVD+R
    features.push_back(
        {0x002C, 1, false, restricted, {0x0F, 0, 0, 0}}); // Rigid Restricted Overwrite
    features.push_back({0x002D,
                        2,
                        false,
                        is(MediumKind::CdR) || is(MediumKind::CdRw),
                        {0x47, 0, 0xFF, 0xFF}}); // CD Track at Once: BUF, test write, CD-RW, R-W
    features.push_back(
        {0x002E,
         1,
         false,
         is(MediumKind::CdR) || is(MediumKind::CdRw),
         {0x67, 0x00, 0xFF, 0xFF}}); // CD Mastering: BUF, SAO, test write, CD-RW, R-W
    features.push_back({0x002F,
                        2,
                        false,
                        is(MediumKind::DvdMinusR) || is(MediumKind::DvdMinusRw),
                        {0x46, 0, 0, 0}}); // DVD-R/-RW Write: BUF, test write, DVD-RW
    features.push_back({0x0037, 0, false, is(MediumKind::CdRw), {0, 0xFF, 0, 0}});
    features.push_back({0x003B, 0, false, is(MediumKind::DvdPlusRDualLayer), {0x01, 0, 0, 0}});
    {
        // BD Read: class 0 bitmaps for BD-RE, BD-R and BD-ROM version 1 and 2.
        std::vector<uint8_t> read(28, 0);
        read[9] = 0x06;
        read[17] = 0x06;
        read[25] = 0x06;
        features.push_back({0x0040, 1, false, bd, read});
        std::vector<uint8_t> write(24, 0);
        write[0] = 0x01;
        write[9] = 0x06;
        write[17] = 0x06;
        features.push_back({0x0041, 2, false, is(MediumKind::BdR) || is(MediumKind::BdRe), write});
    }
    features.push_back({0x0050, 1, false, hdDvd, {0x01, 0, 0x01, 0}}); // HD DVD Read
    features.push_back({0x0051, 1, false, hdDvd, {0x01, 0, 0x01, 0}}); // HD DVD Write
    features.push_back({0x0100, 0, true, true, {}});                   // Power Management
    features.push_back({0x0105, 1, true, true, {0x01, 0, 0, 0x02}});   // Timeout
    features.push_back({0x0107, 3, true, true, {0x1F, 0, 0, 0}});      // Real Time Streaming
    features.push_back({0x0108, 0, true, true, {'V', 'R', '0', '0', '0', '0', '0', '1'}});

    // Room for the header, which needs the final length and is therefore filled in after the loop.
    std::vector<uint8_t> answer(8);
    for (const auto& feature : features) {
        // The table above is built in ascending order of code, and this filter keeps that order. A
        // request for a single feature that is not in the table yields the bare header, not an
        // error.
        if (feature.code < startingFeature)
            continue;
        if (requestType == 2 && feature.code != startingFeature)
            continue;
        if (requestType == 1 && !feature.current)
            continue;
        answer.push_back(uint8_t(feature.code >> 8));
        answer.push_back(uint8_t(feature.code));
        // The version starts at bit 2, above the persistent and current bits. The Core feature,
        // version 2 with both flags set, gives 0x0B.
        answer.push_back(uint8_t(feature.version << 2 | (feature.persistent ? 0x02 : 0) |
                                 (feature.current ? 0x01 : 0)));
        answer.push_back(uint8_t(feature.data.size()));
        answer.insert(answer.end(), feature.data.begin(), feature.data.end());
    }
    // Created after the loop because growing the vector can move its bytes and would leave an
    // earlier span dangling.
    FieldWriter w{std::span<uint8_t>(answer).first(8)};
    // The length leaves out its own four bytes, so a bare header reports 4. It describes the whole
    // answer, however small the allocation length is.
    w.At(0).U32Be(uint32_t(answer.size() - 4));
    w.At(6).U16Be(profile);
    c.Answer(answer, allocation);
    return sense::kNone;
}

// Fills the standard 34-byte block from the disc's summary. The session and track numbers are
// split: low bytes at 4 to 6, high bytes at 9 to 11.
Sense DriveCore::ReadDiscInformation(Command& c)
{
    if (auto notReady = MediumNotReady())
        return *notReady;
    // Just data type 0, the standard information, is answered.
    if ((c.cdb[1] & 0x07) != 0)
        return sense::kInvalidFieldInCdb;
    const Disc& disc = CurrentDisc();
    const DiscSummary summary = disc.Summary();
    const bool cd = IsCd(disc.Kind());
    // MMC-5 6.22.3.1 standard disc information.
    std::array<uint8_t, 34> answer{};
    FieldWriter w(answer);
    // The length field does not count its own two bytes: 34 - 2.
    w.At(0).U16Be(32);
    // The enum values go into the answer as they are, the session state in bits 2 and 3 and the
    // disc status in bits 0 and 1, so renumbering those enums would change the reply. An erasable
    // disc with state 3 and status 2 gives 0x1E.
    w.At(2).U8(uint8_t((IsErasable(disc.Kind()) ? 0x10 : 0) |
                       uint8_t(summary.lastSessionState) << 2 | uint8_t(summary.status)));
    w.At(3).U8(1);
    w.At(4).U8(uint8_t(summary.sessions));
    w.At(5).U8(uint8_t(summary.firstTrackInLastSession));
    w.At(6).U8(uint8_t(summary.lastTrackInLastSession));
    uint8_t flags = cd ? 0x20 : 0x00; // URU: unrestricted use
    if (disc.Kind() == MediumKind::DvdPlusRw && disc.Formatted())
        flags |= 0x03; // background format complete
    w.At(7).U8(flags);
    // Mode 2 sectors with a subheader have 8 bytes before the user data, or 24 when the 12 sync
    // and 4 header bytes are stored too. One such track is enough to change the disc type of a CD.
    bool mode2 = false;
    for (const auto& track : disc.Tracks())
        mode2 |= track.layout.userOffset == 8 || track.layout.userOffset == 24;
    w.At(8).U8(cd ? (mode2 ? 0x20 : 0x00) : 0x00);
    w.At(9).U8(uint8_t(summary.sessions >> 8));
    w.At(10).U8(uint8_t(summary.firstTrackInLastSession >> 8));
    w.At(11).U8(uint8_t(summary.lastTrackInLastSession >> 8));
    // Two four-byte fields follow: where the next session's lead-in starts and the last possible
    // start of a lead-out.
    w.At(16);
    // No further session can be added, so both fields hold all ones, meaning not available.
    if (summary.status == DiscStatus::Complete || summary.status == DiscStatus::Other) {
        w.U32Be(0xFFFFFFFF).U32Be(0xFFFFFFFF);
    } else if (cd) {
        // A blank CD reports the start of its first lead-in. Otherwise the value is counted back
        // from the next session's program area, past the pregap and the lead-in that come before
        // it.
        const int32_t leadIn = summary.status == DiscStatus::Empty
                                   ? kCdAtipLeadInStart
                                   : disc.NextSessionStart() - kCdPregapBlocks - kCdLeadIn;
        // CD positions are given as minute, second and frame; the other media below use block
        // addresses.
        WriteAddress(w, leadIn, true);
        WriteAddress(w, int32_t(disc.Capacity()), true);
    } else {
        w.U32Be(uint32_t(disc.NextSessionStart())).U32Be(disc.Capacity());
    }
    c.Answer(answer, CdbU16(c.cdb, 7));
    return sense::kNone;
}

Sense DriveCore::ReadTrackInformation(Command& c)
{
    if (auto notReady = MediumNotReady())
        return *notReady;
    const Disc& disc = CurrentDisc();
    const uint8_t addressType = c.cdb[1] & 0x03;
    const uint32_t value = CdbU32(c.cdb, 2);
    std::optional<Track> track;
    switch (addressType) {
    case 0:
        track = disc.TrackContaining(int32_t(value));
        break;
    case 1:
        // Track numbers take two bytes (a DVD+R or BD-R holds hundreds of tracks); FFh asks for
        // the invisible track.
        if (value == 0xFF)
            track = disc.InvisibleTrack();
        else if (value >= 1 && value <= 0xFFFF)
            track = disc.TrackByNumber(uint16_t(value));
        break;
    case 2:
        for (const auto& t : disc.Tracks())
            if (t.session == value) {
                track = t;
                break;
            }
        if (!track)
            if (auto invisible = disc.InvisibleTrack(); invisible && invisible->session == value)
                track = invisible;
        if (!track && disc.RandomWritable() && value == 1)
            track = disc.TrackByNumber(1);
        break;
    default:
        break;
    }
    if (!track)
        return sense::kInvalidFieldInCdb;
    const bool random = disc.RandomWritable();
    const bool invisible = !random && !track->closed && track->written == 0 && !track->Reserved();
    const bool open = !track->closed;
    const uint32_t capacity = disc.Capacity();
    uint32_t size = 0;
    uint32_t freeBlocks = 0;
    int32_t nextWritable = 0;
    bool nextWritableValid = false;
    if (random) {
        size = disc.RestrictedOverwrite() ? track->written : capacity;
        freeBlocks = capacity - std::min(capacity, disc.RestrictedOverwrite() ? track->written
                                                                              : disc.Extent());
        nextWritable = disc.RestrictedOverwrite() ? int32_t(track->written) : 0;
        nextWritableValid = disc.RestrictedOverwrite();
    } else if (track->closed) {
        size = track->Size();
    } else {
        size = track->Reserved() ? track->reservedSize : capacity - uint32_t(track->start);
        nextWritable = track->NextWritable();
        nextWritableValid = true;
        const int64_t end = track->Reserved() ? int64_t(track->End()) : int64_t(capacity);
        freeBlocks = uint32_t(std::max<int64_t>(0, end - nextWritable));
    }
    const bool cd = IsCd(disc.Kind());
    uint8_t trackMode = track->layout.audio ? 0x0 : 0x4;
    if (invisible && cd)
        trackMode = m_state.settings.writeParameters[3] & 0x0F;
    if (!cd && track->packet)
        trackMode = 0x5;
    const bool recordedData = track->written > 0 || (random && disc.Formatted());
    // MMC-5 6.27.3 track information block.
    std::array<uint8_t, 48> answer{};
    FieldWriter w(answer);
    w.At(0).U16Be(46);
    w.At(2).U8(uint8_t(track->number));
    w.At(3).U8(uint8_t(track->session));
    w.At(5).U8(trackMode);
    w.At(6).U8(uint8_t((track->Reserved() ? 0x80 : 0) | (recordedData ? 0 : 0x40) |
                       (track->packet ? 0x20 : 0) | (track->fixedPacket ? 0x10 : 0) |
                       (track->layout.audio || !recordedData ? 0x0F : 0x01)));
    // The last sector the host recorded: on an open track, and on a closed DVD or BD track,
    // where a reserved track closed early is padded to its reserved size and its size no longer
    // shows where the data ended.
    const bool lastRecordedValid = !random && track->written > 0 && (open || !cd);
    w.At(7).U8(uint8_t((lastRecordedValid ? 0x02 : 0) | (nextWritableValid ? 0x01 : 0)));
    w.At(8).U32Be(uint32_t(track->start));
    w.At(12).U32Be(uint32_t(nextWritable));
    w.At(16).U32Be(freeBlocks);
    w.At(20).U32Be(track->fixedPacket ? 16 : 0);
    w.At(24).U32Be(size);
    w.At(28).U32Be(lastRecordedValid ? uint32_t(track->NextWritable() - 1) : 0);
    w.At(32).U8(uint8_t(track->number >> 8));
    w.At(33).U8(uint8_t(track->session >> 8));
    c.Answer(answer, CdbU16(c.cdb, 7));
    return sense::kNone;
}

Sense DriveCore::ReadSubChannel(Command& c)
{
    // MMC-5 6.28: the catalog number (format 02h) and a track's ISRC (format 03h) as the Q
    // sub-channel of the recorded disc carries them; no audio is ever played.
    if (auto notReady = MediumNotReady())
        return *notReady;
    const Disc& disc = CurrentDisc();
    const bool subQ = (c.cdb[2] & 0x40) != 0;
    const uint8_t format = c.cdb[3];
    const uint16_t allocation = CdbU16(c.cdb, 7);
    constexpr uint8_t kNoAudioStatus = 0x15;
    if (format < 1 || format > 3)
        return sense::kInvalidFieldInCdb;
    std::vector<uint8_t> answer(subQ ? (format == 1 ? 16 : 24) : 4, 0);
    FieldWriter w(answer);
    w.At(1).U8(kNoAudioStatus).U16Be(uint16_t(answer.size() - 4));
    if (subQ) {
        w.At(4).U8(format);
        if (format == 2 && IsCd(disc.Kind()) && !disc.catalog.empty()) {
            w.At(8).U8(0x80).Ascii(disc.catalog.substr(0, 13)); // MCVAL, N1-N13
        } else if (format == 3) {
            const std::optional<Track> track = disc.TrackByNumber(c.cdb[6]);
            if (!IsCd(disc.Kind()) || !track)
                return sense::kInvalidFieldInCdb;
            const uint8_t control = (track->layout.audio ? 0 : 0x04) | (track->control >> 4 & 0x03);
            w.At(5).U8(uint8_t(0x30 | control)).U8(uint8_t(track->number));
            if (!track->isrc.empty())
                w.At(8).U8(0x80).Ascii(track->isrc.substr(0, 12)); // TCVAL, I1-I12
        }
    }
    c.Answer(answer, allocation);
    return sense::kNone;
}

Sense DriveCore::ReadToc(Command& c)
{
    if (auto notReady = MediumNotReady())
        return *notReady;
    const Disc& disc = CurrentDisc();
    const bool msf = (c.cdb[1] & 0x02) != 0;
    uint8_t format = c.cdb[2] & 0x0F;
    if (format == 0 && (c.cdb[9] & 0xC0) != 0)
        format = c.cdb[9] >> 6; // the older place of the format, in the control byte
    const uint8_t start = c.cdb[6];
    const uint16_t allocation = CdbU16(c.cdb, 7);
    const bool cd = IsCd(disc.Kind());

    std::vector<Track> recorded;
    if (disc.RandomWritable()) {
        if (disc.Formatted())
            recorded.push_back(*disc.TrackByNumber(1));
    } else {
        for (const auto& track : disc.Tracks())
            if (TrackRecorded(track))
                recorded.push_back(track);
    }
    // ADR 1 and the Q control bits: data track, copy permitted, pre-emphasis.
    auto controlOf = [](const Track& track) {
        return uint8_t((track.layout.audio ? 0x10 : 0x14) | (track.control >> 4 & 0x03));
    };

    std::vector<uint8_t> answer(4);
    if (format == 0) {
        if (recorded.empty())
            return sense::kInvalidFieldInCdb;
        const uint16_t last = recorded.back().number;
        if (start > last && start != 0xAA)
            return sense::kInvalidFieldInCdb;
        for (const auto& track : recorded) {
            if (track.number < start || start == 0xAA)
                continue;
            std::array<uint8_t, 8> descriptor{};
            FieldWriter w(descriptor);
            w.At(1).U8(controlOf(track)).U8(uint8_t(track.number));
            w.At(4);
            WriteAddress(w, track.start, msf);
            answer.insert(answer.end(), descriptor.begin(), descriptor.end());
        }
        std::array<uint8_t, 8> leadOut{};
        FieldWriter w(leadOut);
        w.At(1).U8(controlOf(recorded.back())).U8(0xAA);
        w.At(4);
        WriteAddress(w, disc.RecordedEnd(), msf);
        answer.insert(answer.end(), leadOut.begin(), leadOut.end());
        answer[2] = uint8_t(recorded.front().number);
        answer[3] = uint8_t(last);
    } else if (format == 1) {
        if (recorded.empty())
            return sense::kInvalidFieldInCdb;
        // The first track of the last complete session (of the last one while none is complete).
        uint16_t lastComplete = disc.RandomWritable() ? 1 : disc.ClosedSessions();
        const Track* first = nullptr;
        for (const auto& track : recorded)
            if (track.session == lastComplete) {
                first = &track;
                break;
            }
        if (!first) {
            lastComplete = std::max<uint16_t>(1, lastComplete);
            first = &recorded.back();
            for (const auto& track : recorded)
                if (track.session == recorded.back().session) {
                    first = &track;
                    break;
                }
        }
        std::array<uint8_t, 8> descriptor{};
        FieldWriter w(descriptor);
        w.At(1).U8(controlOf(*first)).U8(uint8_t(first->number));
        w.At(4);
        WriteAddress(w, first->start, msf);
        answer.insert(answer.end(), descriptor.begin(), descriptor.end());
        answer[2] = 1;
        answer[3] = uint8_t(lastComplete);
    } else if (format == 2) {
        if (!cd || recorded.empty())
            return sense::kInvalidFieldInCdb;
        // MMC-5 6.26.3.4 full TOC, addresses as MSF: per session the first track (A0h), the
        // last track (A1h), the lead-out (A2h) and each track; B0h where another session may
        // follow.
        auto add = [&](uint8_t session, uint8_t control, uint8_t point, int32_t address,
                       uint8_t pmin = 0, uint8_t psec = 0) {
            std::array<uint8_t, 11> descriptor{};
            FieldWriter w(descriptor);
            w.At(0).U8(session).U8(control).U8(0).U8(point); // ADR 1 and the control field
            if (point < 0xA0 || point == 0xA2 || point == 0xB0) {
                uint8_t minute, second, frame;
                AddressToMsf(address, minute, second, frame);
                w.At(8).U8(minute).U8(second).U8(frame);
            } else {
                w.At(8).U8(pmin).U8(psec).U8(0);
            }
            answer.insert(answer.end(), descriptor.begin(), descriptor.end());
        };
        const uint16_t firstSession = recorded.front().session;
        const uint16_t lastSession = recorded.back().session;
        for (uint16_t session = firstSession; session <= lastSession; ++session) {
            std::vector<const Track*> tracks;
            for (const auto& track : recorded)
                if (track.session == session)
                    tracks.push_back(&track);
            if (tracks.empty())
                continue;
            const Track& first = *tracks.front();
            const Track& last = *tracks.back();
            const int32_t leadOut = last.closed ? last.End() : last.NextWritable();
            const uint8_t s8 = uint8_t(session);
            const bool mode2 = first.layout.userOffset == 8 || first.layout.userOffset == 24;
            add(s8, controlOf(first), 0xA0, 0, uint8_t(first.number), mode2 ? 0x20 : 0x00);
            add(s8, controlOf(last), 0xA1, 0, uint8_t(last.number));
            add(s8, controlOf(last), 0xA2, leadOut);
            for (const Track* track : tracks)
                add(s8, controlOf(*track), uint8_t(track->number), track->start);
            const bool another =
                session < lastSession || (session <= disc.ClosedSessions() && !disc.Finalized());
            if (another) {
                // The next program area: where the next session's first track starts, or after
                // the lead-in (4500 blocks) and pregap of the session still to come.
                int32_t next = disc.NextSessionStart() + 4500 + kCdPregapBlocks;
                for (const auto& track : recorded)
                    if (track.session == session + 1) {
                        next = track.start;
                        break;
                    }
                std::array<uint8_t, 11> b0{};
                FieldWriter w(b0);
                uint8_t minute, second, frame;
                AddressToMsf(next, minute, second, frame);
                w.At(0).U8(s8).U8(0x50).U8(0).U8(0xB0).U8(minute).U8(second).U8(frame).U8(1);
                AddressToMsf(int32_t(disc.Capacity()), minute, second, frame);
                w.At(8).U8(minute).U8(second).U8(frame);
                answer.insert(answer.end(), b0.begin(), b0.end());
            }
        }
        answer[2] = uint8_t(firstSession);
        answer[3] = uint8_t(lastSession);
    } else if (format == 5) {
        // MMC-5 6.26.3.7: the CD-Text of the lead-in, as packs.
        CdText text;
        if (!disc.title.empty() || !disc.performer.empty())
            text[0] = {disc.title, disc.performer};
        for (const auto& track : recorded)
            if (!track.title.empty() || !track.performer.empty())
                text[uint8_t(track.number)] = {track.title, track.performer};
        if (!cd || recorded.empty() || text.empty())
            return sense::kInvalidFieldInCdb;
        const auto packs =
            EncodePacks(text, uint8_t(recorded.front().number), uint8_t(recorded.back().number));
        answer.insert(answer.end(), packs.begin(), packs.end());
    } else if (format == 4) {
        if (!cd)
            return sense::kInvalidFieldInCdb;
        // MMC-5 6.26.3.6 ATIP: 80-minute disc, CD-RW with the disc type bit.
        std::array<uint8_t, 24> atip{};
        FieldWriter w(atip);
        w.At(4).U8(0x50);
        w.At(5).U8(0x40);
        w.At(6).U8(disc.Kind() == MediumKind::CdRw ? 0xC0 : 0x80);
        w.At(8).U8(97).U8(26).U8(66);
        w.At(12).U8(79).U8(59).U8(74);
        answer.assign(atip.begin(), atip.end());
    } else {
        return sense::kInvalidFieldInCdb;
    }
    FieldWriter header{std::span<uint8_t>(answer).first(2)};
    header.At(0).U16Be(uint16_t(answer.size() - 2));
    c.Answer(answer, allocation);
    return sense::kNone;
}

// Reports the address of the last block, not a count: a recorded end of 1000 gives 999. An end of
// 0 or below gives 0 instead of wrapping. The limit passed to Answer is fixed at 8 because this
// command carries no allocation length.
Sense DriveCore::ReadCapacity(Command& c)
{
    if (auto notReady = MediumNotReady())
        return *notReady;
    const int32_t end = CurrentDisc().RecordedEnd();
    std::array<uint8_t, 8> answer{};
    FieldWriter w(answer);
    w.At(0).U32Be(end > 0 ? uint32_t(end - 1) : 0).U32Be(2048);
    c.Answer(answer, 8);
    return sense::kNone;
}

Sense DriveCore::ReadFormatCapacities(Command& c)
{
    const uint16_t allocation = CdbU16(c.cdb, 7);
    struct Descriptor
    {
        uint32_t blocks;
        uint8_t typeByte; // format type << 2, or the descriptor type of the first one
        uint32_t parameter;
    };
    std::vector<Descriptor> list;
    if (MediumNotReady()) {
        list.push_back({0, 0x03, 2048});
    } else {
        const Disc& disc = CurrentDisc();
        const bool formatted = disc.Formatted() || (!disc.Medium().overwritable &&
                                                    disc.Summary().status != DiscStatus::Empty);
        list.push_back({disc.Capacity(), uint8_t(formatted ? 0x02 : 0x01), 2048});
        switch (disc.Kind()) {
        case MediumKind::DvdPlusRw:
            list.push_back({2295104, 0x26 << 2, 0});
            break;
        case MediumKind::DvdRam:
            list.push_back({2236704, 0x00 << 2, 2048});
            break;
        case MediumKind::BdRe:
            list.push_back({11826176, 0x00 << 2, 0x3000});
            list.push_back({11826176, 0x30 << 2, 0x3000});
            list.push_back({11564032, 0x30 << 2, 0x5000});
            list.push_back({12088320, 0x30 << 2, 0x1000});
            list.push_back({12219392, 0x31 << 2, 0});
            break;
        case MediumKind::BdR:
            // A blank BD-R may be given spare areas (format type 32h, the spare size in
            // clusters): the default size first, then the smallest and the largest.
            if (!formatted)
                for (const auto& [blocks, spare] : kBdRSpareFormats)
                    list.push_back({blocks, 0x32 << 2, spare});
            break;
        case MediumKind::DvdMinusRw:
            list.push_back({disc.Medium().capacity, 0x00 << 2, 16});
            list.push_back({disc.Medium().capacity, 0x10 << 2, 16});
            list.push_back({disc.Medium().capacity, 0x15 << 2, 16});
            if (disc.RestrictedOverwrite())
                list.push_back({disc.Medium().capacity, 0x13 << 2, 16});
            break;
        default:
            break;
        }
    }
    // MMC-5 6.24.3 capacity list.
    std::vector<uint8_t> answer(4 + 8 * list.size());
    FieldWriter w(answer);
    w.At(3).U8(uint8_t(8 * list.size()));
    for (const auto& d : list)
        w.U32Be(d.blocks)
            .U8(d.typeByte)
            .U8(uint8_t(d.parameter >> 16))
            .U16Be(uint16_t(d.parameter));
    c.Answer(answer, allocation);
    return sense::kNone;
}

Sense DriveCore::GetPerformance(Command& c)
{
    // MMC-5 6.8: performance (type 00h) as one nominal run over the medium, or the write speed
    // descriptors (type 03h) of the loaded medium.
    const uint8_t type = c.cdb[10];
    const uint16_t maximum = CdbU16(c.cdb, 8);
    const MediumTraits& medium = m_state.disc ? m_state.disc->Medium() : Traits(MediumKind::CdR);
    const uint32_t end = (m_state.disc ? m_state.disc->Capacity() : medium.capacity) - 1;
    std::vector<uint8_t> answer(8);
    if (type == 0x00) {
        const bool write = (c.cdb[1] & 0x04) != 0;
        const bool exceptions = (c.cdb[1] & 0x03) != 0; // there are none to list
        const uint32_t speed = write
                                   ? EffectiveWriteSpeed(medium, m_state.settings.writeSpeedRequest)
                                   : EffectiveReadSpeed(medium, m_state.settings.readSpeedRequest);
        answer[4] = uint8_t((write ? 0x02 : 0x00) | (exceptions ? 0x01 : 0x00));
        if (maximum > 0 && !exceptions) {
            std::array<uint8_t, 16> descriptor{};
            FieldWriter w(descriptor);
            w.At(0).U32Be(0).U32Be(speed).U32Be(end).U32Be(speed);
            answer.insert(answer.end(), descriptor.begin(), descriptor.end());
        }
    } else if (type == 0x03) {
        const std::vector<uint16_t> speeds = WriteSpeedsFastestFirst(medium);
        for (size_t n = 0; n < speeds.size() && n < maximum; ++n) {
            std::array<uint8_t, 16> descriptor{};
            FieldWriter w(descriptor);
            w.At(4).U32Be(end).U32Be(medium.readSpeed).U32Be(speeds[n]);
            answer.insert(answer.end(), descriptor.begin(), descriptor.end());
        }
    } else {
        return sense::kInvalidFieldInCdb;
    }
    FieldWriter header{std::span<uint8_t>(answer).first(4)};
    header.At(0).U32Be(uint32_t(answer.size() - 4));
    c.Answer(answer, uint32_t(answer.size()));
    return sense::kNone;
}

Sense DriveCore::ReadDvdStructure(Command& c)
{
    // MMC-5 6.29: physical format (00h), copyright (01h) and the list of formats (FFh) of a
    // DVD; disc information (00h) of a BD.
    const uint8_t mediaType = c.cdb[1] & 0x0F;
    const uint8_t format = c.cdb[7];
    const uint16_t allocation = CdbU16(c.cdb, 8);
    if (mediaType == 0 && format == 0xFF) {
        std::vector<uint8_t> answer(4);
        for (uint8_t listed : {0x00, 0x01, 0xFF}) {
            const uint8_t entry[4] = {listed, 0x40, 0x08, 0x04};
            answer.insert(answer.end(), entry, entry + 4);
        }
        FieldWriter{std::span<uint8_t>(answer).first(2)}.At(0).U16Be(uint16_t(answer.size() - 2));
        c.Answer(answer, allocation);
        return sense::kNone;
    }
    if (auto notReady = MediumNotReady())
        return *notReady;
    const Disc& disc = CurrentDisc();
    const MediumFamily family = disc.Medium().family;
    if ((mediaType == 0 && family != MediumFamily::Dvd) ||
        (mediaType == 1 && family != MediumFamily::Bd))
        return sense::kCannotReadMediumIncompatibleFormat;
    if (mediaType > 1 || c.cdb[6] != 0)
        return sense::kInvalidFieldInCdb;
    std::vector<uint8_t> answer;
    if (mediaType == 1 && format == 0x00) {
        // BD disc information unit (BD-R, BD-RE): the header and the disc type identifier.
        answer.assign(4 + 112, 0);
        FieldWriter w(answer);
        w.At(4).Ascii("DI").U8(1).U8(0x08).U8(0).U8(0).U8(0x70);
        w.At(12).Ascii(disc.Kind() == MediumKind::BdRe ? "BDW" : "BDR");
    } else if (mediaType == 0 && format == 0x00) {
        uint8_t book = 0x0; // DVD-ROM
        for (const auto& [kind, type] : kDvdBookTypes)
            if (kind == disc.Kind())
                book = type;
        const bool dualLayer = disc.Kind() == MediumKind::DvdPlusRDualLayer;
        const uint8_t layerType =
            disc.Medium().overwritable || disc.Medium().blankable ? 0x04 : 0x02;
        const uint32_t dataStart = 0x30000;
        const uint32_t used =
            disc.RecordedEnd() > 0 ? uint32_t(disc.RecordedEnd()) : disc.Capacity();
        answer.assign(4 + 2048, 0);
        FieldWriter w(answer);
        w.At(4).U8(uint8_t(book << 4 | 0x01));
        w.At(5).U8(0x0F); // 120 mm, no maximum rate given
        w.At(6).U8(uint8_t((dualLayer ? 0x20 : 0x00) | layerType));
        w.At(7).U8(0x10);
        w.At(8).U32Be(dataStart).U32Be(dataStart + used - 1).U32Be(0);
    } else if (mediaType == 0 && format == 0x01) {
        answer.assign(8, 0); // no copy protection, all regions
    } else {
        return sense::kInvalidFieldInCdb;
    }
    FieldWriter{std::span<uint8_t>(answer).first(2)}.At(0).U16Be(uint16_t(answer.size() - 2));
    c.Answer(answer, allocation);
    return sense::kNone;
}

// Works without a disc, using the CD-R traits to find a write speed. The buffer's fill is worked
// out for that speed, so the free space reported depends on the speed setting.
Sense DriveCore::ReadBufferCapacity(Command& c)
{
    const MediumTraits& medium = m_state.disc ? m_state.disc->Medium() : Traits(MediumKind::CdR);
    const uint32_t speed = EffectiveWriteSpeed(medium, m_state.settings.writeSpeedRequest);
    const uint32_t fill = m_buffer.Fill(speed);
    std::array<uint8_t, 12> answer{};
    FieldWriter w(answer);
    // The division rounds down, so a partly free block is not offered: 5000 free bytes are 2
    // blocks. The total size at byte 4 stays 0 in this form, while the byte form below gives both
    // numbers.
    if ((c.cdb[1] & 0x01) != 0) {
        // Block form: free space in blocks only (MMC-5 6.25.3.2).
        w.At(0).U16Be(10).At(3).U8(0x01).At(8).U32Be((DriveBuffer::kCapacity - fill) / 2048);
    } else {
        w.At(0).U16Be(10).At(4).U32Be(DriveBuffer::kCapacity).U32Be(DriveBuffer::kCapacity - fill);
    }
    c.Answer(answer, CdbU16(c.cdb, 7));
    return sense::kNone;
}

} // namespace quillmere::vdrive
