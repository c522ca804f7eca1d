#include "Disc.h"

#include <algorithm>

namespace quillmere::vdrive {

// nullopt means the type cannot be used for such a track: types 0 to 3 serve both audio and data,
// 8 to 13 data only, and the rest are refused.
std::optional<BlockLayout> LayoutForDataBlockType(uint8_t dataBlockType, bool audioTrack)
{
    // The sub-channel of types 1 to 3 is taken and not kept; the stored block is the 2352 bytes.
    switch (dataBlockType) {
    case 0:
        return BlockLayout{2352, 16, audioTrack};
    case 1:
        return BlockLayout{2368, 16, audioTrack};
    case 2:
    case 3:
        return BlockLayout{2448, 16, audioTrack};
    case 8:
        return audioTrack ? std::nullopt : std::optional(BlockLayout{2048, 0, false});
    case 9:
        return audioTrack ? std::nullopt : std::optional(BlockLayout{2336, 8, false});
    case 10:
        return audioTrack ? std::nullopt : std::optional(BlockLayout{2048, 0, false});
    case 11:
        return audioTrack ? std::nullopt : std::optional(BlockLayout{2056, 8, false});
    case 12:
        return audioTrack ? std::nullopt : std::optional(BlockLayout{2324, 8, false});
    case 13:
        return audioTrack ? std::nullopt : std::optional(BlockLayout{2332, 8, false});
    default:
        return std::nullopt;
    }
}

// The control bits have a say only for form 0x00, which is audio and refused when the data bit
// 0x40 is set. The two top bits of the data form are masked off.
std::optional<BlockLayout> LayoutForCueDataForm(uint8_t dataForm, uint8_t controlAddress)
{
    const bool data = (controlAddress & 0x40) != 0;
    switch (dataForm & 0x3F) {
    case 0x00:
        return data ? std::nullopt : std::optional(BlockLayout{2352, 16, true});
    case 0x10:
        return BlockLayout{2048, 0, false};
    case 0x11:
        return BlockLayout{2352, 16, false};
    case 0x20:
        return BlockLayout{2336, 8, false};
    case 0x21:
        return BlockLayout{2352, 24, false};
    default:
        return std::nullopt;
    }
}

bool IsCatalogText(const std::string& text)
{
    return text.size() == 13 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsIsrcText(const std::string& text)
{
    return text.size() == 12 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
           });
}

int32_t MsfToAddress(uint8_t minute, uint8_t second, uint8_t frame)
{
    // For example 00:19:25 is 19 * 75 + 25 = 1450 blocks, less the pregap's 150 address 1300;
    // 97:26:66 is 438516 - 450150 = -11634.
    const int32_t blocks = int32_t(minute) * 4500 + int32_t(second) * 75 + frame;
    // MMC-5 table 31: times from 90:00:00 on stand for the negative addresses of the lead-in.
    return minute >= 90 ? blocks - 450150 : blocks - kCdPregapBlocks;
}

void AddressToMsf(int32_t address, uint8_t& minute, uint8_t& second, uint8_t& frame)
{
    // Reverses MsfToAddress: address -150 gives 00:00:00, and -151 gives 449999 blocks, 99:59:74.
    int32_t blocks = address >= -kCdPregapBlocks ? address + kCdPregapBlocks : address + 450150;
    minute = uint8_t(blocks / 4500);
    second = uint8_t((blocks / 75) % 60);
    frame = uint8_t(blocks % 75);
}

// The last track entry at or before the address decides, so the entries have to stand in address
// order. An address ahead of the first track entry gives nullopt.
std::optional<BlockLayout> CueSession::LayoutAt(int32_t address) const
{
    if (address < firstAddress || address >= leadOutAddress)
        return std::nullopt;
    const CueEntry* current = nullptr;
    for (const auto& entry : entries)
        if (entry.trackNumber != 0 && entry.trackNumber != 0xAA && entry.address <= address)
            current = &entry;
    if (!current)
        return std::nullopt;
    return LayoutForCueDataForm(current->dataForm, current->controlAddress);
}

Disc::Disc(MediumKind kind) : m_kind(kind)
{
    if (kind == MediumKind::DvdRam) {
        // DVD-RAM comes formatted from the factory.
        m_formatted = true;
        m_formattedCapacity = Medium().capacity;
    }
}

uint16_t Disc::Profile() const
{
    if (m_kind == MediumKind::DvdMinusRw && m_restrictedOverwrite)
        return kProfileDvdMinusRwRestricted;
    return Medium().profile;
}

bool Disc::Formatted() const
{
    return m_formatted || m_restrictedOverwrite;
}

uint32_t Disc::Capacity() const
{
    if (Formatted() && m_formattedCapacity != 0)
        return m_formattedCapacity;
    return Medium().capacity;
}

int32_t Disc::Align(int32_t address) const
{
    int32_t unit = 1;
    switch (Medium().family) {
    case MediumFamily::Cd:
        unit = 1;
        break;
    case MediumFamily::Dvd:
    case MediumFamily::HdDvd:
        unit = 16;
        break;
    case MediumFamily::Bd:
        unit = 32;
        break;
    }
    // Rounds up to the next unit and leaves a multiple as it is: with 16, 17 becomes 32 and 32
    // stays.
    return (address + unit - 1) / unit * unit;
}

// Returns an address, not a length: where the next track's first block goes. A CD track ending at
// 1000 puts it at 1150, a DVD one at 1008.
int32_t Disc::GapAfterTrack(const Track& track) const
{
    // The next track of a CD session begins with a two-second pregap (index 0).
    if (Medium().family == MediumFamily::Cd)
        return track.End() + kCdPregapBlocks;
    return Align(track.End());
}

// Only the last track can qualify, and a reserved one does not. The pointer goes into m_tracks, so
// adding a track can make it invalid.
Track* Disc::OpenTrack()
{
    if (m_tracks.empty())
        return nullptr;
    Track& last = m_tracks.back();
    if (last.closed || last.Reserved() || last.session != OpenSession())
        return nullptr;
    return &last;
}

DiscSummary Disc::Summary() const
{
    DiscSummary summary;
    if (RandomWritable()) {
        // One session with one track covering the formatted area (MMC-5 4.5.3, 4.8.3).
        summary.sessions = 1;
        summary.firstTrackInLastSession = 1;
        summary.lastTrackInLastSession = 1;
        if (!Formatted()) {
            summary.status = DiscStatus::Empty;
            summary.lastSessionState = SessionState::Empty;
        } else {
            summary.status = (m_kind == MediumKind::DvdRam || m_kind == MediumKind::BdRe)
                                 ? DiscStatus::Other
                                 : DiscStatus::Complete;
            summary.lastSessionState = SessionState::Complete;
        }
        return summary;
    }
    // A session-at-once recording that wrote blocks has begun its session, though its tracks
    // exist only once it is finished: should the host stop before that (killed, or its flush
    // refused), the session is left incomplete until it is closed.
    const bool openSessionUsed = (m_cue && m_cue->nextWritable != m_cue->leadInStart) ||
                                 std::any_of(m_tracks.begin(), m_tracks.end(), [&](const Track& t) {
                                     return t.session == OpenSession();
                                 });
    if (m_finalized) {
        summary.status = DiscStatus::Complete;
        summary.lastSessionState = SessionState::Complete;
        summary.sessions = m_closedSessions;
    } else {
        summary.status = (m_closedSessions == 0 && !openSessionUsed) ? DiscStatus::Empty
                                                                     : DiscStatus::Incomplete;
        summary.lastSessionState = openSessionUsed ? SessionState::Incomplete : SessionState::Empty;
        summary.sessions = OpenSession();
    }
    const uint16_t lastSession = summary.sessions;
    uint16_t first = 0;
    uint16_t last = 0;
    for (const auto& track : m_tracks) {
        if (track.session != lastSession)
            continue;
        if (first == 0)
            first = track.number;
        last = track.number;
    }
    if (auto invisible = InvisibleTrack()) {
        if (first == 0)
            first = invisible->number;
        last = invisible->number;
    }
    summary.firstTrackInLastSession = first == 0 ? 1 : first;
    summary.lastTrackInLastSession = last == 0 ? 1 : last;
    return summary;
}

// The track that a write at m_nextStart would begin, reported before it exists in m_tracks. There
// is none while an open track takes the writes, a cue sheet is pending or no room is left. A
// reserved track at the end does not hide it, since new tracks go behind the reservation.
std::optional<Track> Disc::InvisibleTrack() const
{
    if (RandomWritable() || m_finalized || m_cue)
        return std::nullopt;
    if (!m_tracks.empty()) {
        const Track& last = m_tracks.back();
        if (!last.closed && !last.Reserved() && last.session == OpenSession())
            return std::nullopt;
    }
    if (m_nextStart >= int32_t(Capacity()))
        return std::nullopt;
    Track track;
    track.number = uint16_t(m_tracks.empty() ? 1 : m_tracks.back().number + 1);
    track.session = OpenSession();
    track.start = m_nextStart;
    track.pregapStart =
        Medium().family == MediumFamily::Cd ? m_nextStart - kCdPregapBlocks : m_nextStart;
    return track;
}

std::optional<Track> Disc::TrackByNumber(uint16_t number) const
{
    // The one track is put together on demand: in restricted overwrite an open packet track up to
    // the aligned extent, otherwise a closed track of the whole capacity.
    if (RandomWritable()) {
        if (number != 1)
            return std::nullopt;
        Track track;
        track.closed = !m_restrictedOverwrite;
        track.written = m_restrictedOverwrite ? uint32_t(Align(int32_t(m_extent))) : Capacity();
        track.packet = m_restrictedOverwrite;
        track.fixedPacket = m_restrictedOverwrite;
        return track;
    }
    for (const auto& track : m_tracks)
        if (track.number == number)
            return track;
    if (auto invisible = InvisibleTrack(); invisible && invisible->number == number)
        return invisible;
    return std::nullopt;
}

std::optional<Track> Disc::TrackContaining(int32_t address) const
{
    if (RandomWritable())
        return address >= 0 && address < int32_t(Capacity()) ? TrackByNumber(1) : std::nullopt;
    for (const auto& track : m_tracks) {
        // An open track without a reservation can still grow, so it owns everything up to the
        // disc's capacity.
        const int32_t end = track.closed || track.Reserved() ? track.End() : int32_t(Capacity());
        if (address >= track.pregapStart && address < end)
            return track;
    }
    if (auto invisible = InvisibleTrack(); invisible && address >= invisible->pregapStart)
        return invisible;
    return std::nullopt;
}

uint16_t Disc::LastTrackNumber() const
{
    if (auto invisible = InvisibleTrack())
        return invisible->number;
    if (RandomWritable())
        return 1;
    return m_tracks.empty() ? 1 : m_tracks.back().number;
}

int32_t Disc::RecordedEnd() const
{
    if (RandomWritable())
        return Formatted() ? int32_t(Capacity()) : 0;
    int32_t end = 0;
    for (const auto& track : m_tracks)
        if (track.written > 0 || track.closed)
            end = std::max(end, track.closed ? track.End() : track.NextWritable());
    return end;
}

Sense Disc::AcceptWrite(int32_t address, uint32_t blocks, const BlockLayout& layout, bool packet,
                        bool fixedPacket)
{
    if (m_finalized)
        return sense::kInvalidAddressForWrite;
    Track* target = nullptr;
    for (auto& track : m_tracks)
        if (!track.closed && track.session == OpenSession() && track.NextWritable() == address)
            target = &track;
    if (!target) {
        auto invisible = InvisibleTrack();
        if (!invisible || invisible->start != address)
            return sense::kInvalidAddressForWrite;
        // A 100th track has no number to go by: the drive cannot open it.
        if (invisible->number > MaxTrackNumber(Kind()))
            return sense::kNoMoreTrackReservationsAllowed;
        Track track = *invisible;
        track.layout = layout;
        track.packet = packet;
        track.fixedPacket = fixedPacket;
        if (int64_t(address) + blocks > int64_t(Capacity()))
            return sense::kEndOfUserAreaEncountered;
        m_tracks.push_back(track);
        target = &m_tracks.back();
    }
    const int64_t limit = target->Reserved() ? int64_t(target->End()) : int64_t(Capacity());
    if (int64_t(address) + blocks > limit)
        return sense::kEndOfUserAreaEncountered;
    if (target->written == 0)
        target->layout = layout;
    else if (!(target->layout == layout))
        return sense::kIllegalModeForThisTrack;
    target->written += blocks;
    return sense::kNone;
}

Sense Disc::AcceptRandomWrite(int32_t address, uint32_t blocks)
{
    if (!Formatted())
        return sense::kCannotWriteMediumIncompatibleFormat;
    if (address < 0 || int64_t(address) + blocks > int64_t(Capacity()))
        return sense::kLogicalBlockAddressOutOfRange;
    // The end of the highest block written, not a count: rewriting lower down leaves it alone.
    m_extent = std::max<uint32_t>(m_extent, uint32_t(address) + blocks);
    return sense::kNone;
}

Sense Disc::Reserve(uint32_t blocks)
{
    auto invisible = InvisibleTrack();
    if (!invisible || invisible->number > MaxTrackNumber(Kind()))
        return sense::kNoMoreTrackReservationsAllowed;
    if (blocks == 0 || int64_t(invisible->start) + blocks > int64_t(Capacity()))
        return sense::kInvalidFieldInCdb;
    Track track = *invisible;
    track.reservedSize = uint32_t(Align(int32_t(blocks)));
    if (int64_t(track.start) + track.reservedSize > int64_t(Capacity()))
        track.reservedSize = Capacity() - uint32_t(track.start);
    m_tracks.push_back(track);
    m_nextStart = GapAfterTrack(track);
    return sense::kNone;
}

Sense Disc::CloseTrack(uint16_t number)
{
    if (m_finalized)
        return sense::kInvalidFieldInCdb;
    if (auto invisible = InvisibleTrack(); invisible && invisible->number == number)
        return sense::kNone; // nothing recorded there: nothing to close
    for (auto& track : m_tracks) {
        if (track.number != number)
            continue;
        if (track.closed)
            return sense::kNone;
        track.closed = true;
        // The run-out has to be set before GapAfterTrack, which counts from the track's end,
        // run-out included. Audio and reserved tracks get none.
        if (Medium().family == MediumFamily::Cd && !track.layout.audio && !track.Reserved())
            track.runOut = kCdRunOut;
        // Reserve already moved m_nextStart past a reserved track; doing it again could pull it
        // back over reservations made later.
        if (!track.Reserved())
            m_nextStart = GapAfterTrack(track);
        return sense::kNone;
    }
    return sense::kInvalidFieldInCdb;
}

void Disc::AfterSessionClosed(bool nextSessionAllowed, int32_t end)
{
    // Counted first, so that 1 below means the first session has just been closed, which has a
    // lead-out of its own length.
    ++m_closedSessions;
    if (!nextSessionAllowed) {
        m_finalized = true;
        return;
    }
    if (Medium().family == MediumFamily::Cd) {
        const int32_t leadOut = m_closedSessions == 1 ? kCdFirstLeadOut : kCdLaterLeadOut;
        m_nextStart = end + leadOut + kCdLeadIn + kCdPregapBlocks;
    } else if (Medium().family == MediumFamily::Bd) {
        m_nextStart = Align(end);
    } else {
        m_nextStart = Align(end + kDvdSessionGap);
    }
    // No room for another session ends the disc, even if one was allowed.
    if (m_nextStart >= int32_t(Capacity()))
        m_finalized = true;
}

Sense Disc::CloseSession(bool nextSessionAllowed)
{
    if (m_finalized)
        return sense::kNone;
    int32_t end = -1;
    bool any = false;
    for (auto& track : m_tracks) {
        if (track.session != OpenSession())
            continue;
        if (!track.closed) {
            track.closed = true;
            if (Medium().family == MediumFamily::Cd && !track.layout.audio && !track.Reserved())
                track.runOut = kCdRunOut;
        }
        any = true;
        end = std::max(end, track.End());
    }
    if (!any) {
        // An empty session: with a recorded session before it, closing without a next session
        // finalizes the disc; a blank disc stays blank.
        if (!nextSessionAllowed && m_closedSessions > 0)
            m_finalized = true;
        return sense::kNone;
    }
    AfterSessionClosed(nextSessionAllowed, end);
    return sense::kNone;
}

void Disc::Finalize()
{
    if (m_finalized)
        return;
    const bool openSessionUsed = std::any_of(m_tracks.begin(), m_tracks.end(), [&](const Track& t) {
        return t.session == OpenSession();
    });
    if (openSessionUsed) {
        CloseSession(false);
        return;
    }
    if (m_closedSessions > 0)
        m_finalized = true;
}

Sense Disc::BeginCueSession(CueSession cue)
{
    if (m_finalized || m_cue)
        return sense::kCommandSequenceError;
    auto invisible = InvisibleTrack();
    if (!invisible || invisible->written != 0)
        return sense::kCommandSequenceError;
    // While the sheet is held InvisibleTrack gives nothing, so an ordinary write cannot begin a
    // track of its own.
    m_cue = std::move(cue);
    return sense::kNone;
}

void Disc::FinishCueSession(bool nextSessionAllowed)
{
    if (!m_cue)
        return;
    CueSession cue = std::move(*m_cue);
    m_cue.reset();
    const int32_t written = cue.nextWritable;
    std::vector<Track> added;
    for (size_t i = 0; i < cue.entries.size(); ++i) {
        const CueEntry& entry = cue.entries[i];
        if (entry.trackNumber == 0 || entry.trackNumber == 0xAA)
            continue;
        if (added.empty() || added.back().number != entry.trackNumber) {
            Track track;
            track.number = entry.trackNumber;
            track.session = OpenSession();
            track.pregapStart = entry.address;
            track.start = entry.address;
            track.closed = true;
            track.control = entry.controlAddress & 0xF0;
            if (auto it = cue.isrcs.find(entry.trackNumber); it != cue.isrcs.end())
                track.isrc = it->second;
            if (auto layout = LayoutForCueDataForm(entry.dataForm, entry.controlAddress))
                track.layout = *layout;
            added.push_back(track);
        }
        Track& track = added.back();
        if (entry.index == 0)
            track.pregapStart = track.start = entry.address;
        else if (entry.index == 1)
            track.start = entry.address;
        else
            track.extraIndexes.push_back(entry.address);
    }
    for (size_t i = 0; i < added.size(); ++i) {
        const int32_t end = i + 1 < added.size() ? added[i + 1].pregapStart : cue.leadOutAddress;
        const int32_t recordedEnd = std::min(end, written);
        added[i].written = uint32_t(std::max(0, recordedEnd - added[i].start));
    }
    // A recording that stopped early keeps the tracks it reached; the rest never existed.
    std::erase_if(added, [&](const Track& t) { return t.written == 0; });
    int32_t end = -1;
    for (auto& track : added) {
        end = std::max(end, track.End());
        m_tracks.push_back(std::move(track));
    }
    if (end < 0)
        return;
    const bool complete = written >= cue.leadOutAddress;
    if (!cue.catalog.empty())
        catalog = cue.catalog;
    AfterSessionClosed(nextSessionAllowed && complete, end);
}

void Disc::SetTrackText(uint16_t number, const std::string& trackTitle,
                        const std::string& trackPerformer)
{
    // Texts for a number with no track are ignored, so a cue session's texts can be set only after
    // FinishCueSession has added its tracks.
    for (auto& track : m_tracks)
        if (track.number == number) {
            track.title = trackTitle;
            track.performer = trackPerformer;
        }
}

void Disc::SetTrackIsrc(uint16_t number, const std::string& isrc)
{
    for (auto& track : m_tracks)
        if (track.number == number)
            track.isrc = isrc;
}

void Disc::BlankAll()
{
    const MediumKind kind = m_kind;
    *this = Disc(kind);
}

Sense Disc::BlankLastSession()
{
    if (m_tracks.empty())
        return sense::kNone;
    // The last track's session goes, whether open or closed: with two closed sessions and a third
    // in progress only the third is removed and the count stays 2.
    uint16_t session = m_tracks.back().session;
    std::erase_if(m_tracks, [&](const Track& t) { return t.session == session; });
    m_closedSessions = uint16_t(session - 1);
    m_finalized = false;
    RecomputeNextStart();
    return sense::kNone;
}

// Opens the last closed session again with its tracks kept. This works only while nothing is
// recorded after it, since later tracks already carry the next session's number.
Sense Disc::UncloseLastSession()
{
    if (m_closedSessions == 0)
        return sense::kCommandSequenceError;
    const bool openSessionUsed = std::any_of(m_tracks.begin(), m_tracks.end(), [&](const Track& t) {
        return t.session == OpenSession();
    });
    if (openSessionUsed)
        return sense::kCommandSequenceError;
    --m_closedSessions;
    m_finalized = false;
    RecomputeNextStart();
    return sense::kNone;
}

void Disc::RecomputeNextStart()
{
    if (m_tracks.empty()) {
        m_nextStart = 0;
        return;
    }
    const Track& last = m_tracks.back();
    if (last.session == OpenSession()) {
        m_nextStart = GapAfterTrack(last);
        return;
    }
    int32_t end = 0;
    for (const auto& track : m_tracks)
        end = std::max(end, track.End());
    const uint16_t closed = m_closedSessions;
    // AfterSessionClosed counts the session again, so the count is lowered first; otherwise it
    // would end one too high, and the first session would get the lead-out of a later one.
    m_closedSessions = uint16_t(closed - 1);
    AfterSessionClosed(true, end);
    // AfterSessionClosed finalizes a disc with no room for a further session; the callers have
    // just reopened it, so that is undone.
    m_finalized = false;
}

void Disc::Format(uint32_t capacity, bool restrictedOverwrite, bool erase)
{
    if (m_kind == MediumKind::DvdMinusRw) {
        // Formatting a DVD-RW drops its tracks and sessions; the mode is set after the reset,
        // which clears it.
        const MediumKind kind = m_kind;
        *this = Disc(kind);
        m_restrictedOverwrite = restrictedOverwrite;
    }
    m_formatted = true;
    m_formattedCapacity = capacity == 0 ? Medium().capacity : capacity;
    m_extent = erase ? 0 : std::min(m_extent, m_formattedCapacity);
}

// Title, performer and timestamp are not copied here or in FromRaw and have to be carried over
// separately.
Disc::Raw Disc::ToRaw() const
{
    Raw raw;
    raw.kind = m_kind;
    raw.restrictedOverwrite = m_restrictedOverwrite;
    raw.formatted = m_formatted;
    raw.formattedCapacity = m_formattedCapacity;
    raw.extent = m_extent;
    raw.closedSessions = m_closedSessions;
    raw.finalized = m_finalized;
    raw.nextStart = m_nextStart;
    raw.tracks = m_tracks;
    raw.cue = m_cue;
    return raw;
}

Disc Disc::FromRaw(Raw raw)
{
    Disc disc(raw.kind);
    disc.m_restrictedOverwrite = raw.restrictedOverwrite;
    disc.m_formatted = raw.formatted;
    disc.m_formattedCapacity = raw.formattedCapacity;
    disc.m_extent = raw.extent;
    disc.m_closedSessions = raw.closedSessions;
    disc.m_finalized = raw.finalized;
    disc.m_nextStart = raw.nextStart;
    disc.m_tracks = std::move(raw.tracks);
    disc.m_cue = std::move(raw.cue);
    return disc;
}

} // namespace quillmere::vdrive
