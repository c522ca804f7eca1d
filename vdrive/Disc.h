#pragma once
// What is recorded on the medium in the virtual recorder: sessions, tracks, next writable
// addresses and the disc status that follows from them. Pure bookkeeping, no I/O: the command
// handlers ask it whether a write may go where the host sends it and tell it what happened.

#include "Media.h"
#include "Sense.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillmere::vdrive {

// How a block of a track is stored in its slot and read back by READ (10).
struct BlockLayout
{
    uint16_t hostBytes = 2048; // bytes the host sends per block
    uint16_t userOffset = 0;   // where the 2048 bytes of user data start in the stored block
    bool audio = false;        // CD-DA: READ (10) is refused
    bool operator==(const BlockLayout&) const = default;
};

struct Track
{
    uint16_t number = 1;
    uint16_t session = 1;
    int32_t start = 0;         // first block (CD: index 1)
    int32_t pregapStart = 0;   // CD: index 0; equal to start when the track has no pregap
    uint32_t reservedSize = 0; // size of a reserved track; 0 when it grows with the writes
    uint32_t written = 0;      // blocks recorded from start
    uint32_t runOut = 0;       // CD track-at-once data track: run-out blocks after the data
    bool closed = false;
    bool packet = false;      // incremental (packet) recording
    bool fixedPacket = false; // fixed packets of 16 blocks
    BlockLayout layout;
    std::vector<int32_t> extraIndexes; // CD: index 2, 3, ... from a cue sheet
    std::string title, performer;      // CD-Text
    std::string isrc;                  // Q sub-channel mode 3, or empty
    uint8_t control = 0;               // CTL nibble of the track's cue entries (CD)

    bool Reserved() const { return reservedSize != 0; }
    uint32_t Size() const
    {
        if (reservedSize != 0)
            return reservedSize;
        return written + (closed ? runOut : 0);
    }
    int32_t End() const { return start + int32_t(Size()); }
    int32_t NextWritable() const { return start + int32_t(written); }
};

// One entry of an MMC-5 6.33 cue sheet, with its absolute time as a block address.
struct CueEntry
{
    uint8_t controlAddress = 0;
    uint8_t trackNumber = 0; // 00h lead-in, AAh lead-out
    uint8_t index = 0;
    uint8_t dataForm = 0;
    uint8_t scms = 0;
    int32_t address = 0;
};

// A session-at-once recording announced by SEND CUE SHEET and not yet finished.
struct CueSession
{
    std::vector<CueEntry> entries;
    int32_t firstAddress = 0; // where the host starts writing (pregap of the first track)
    int32_t leadOutAddress = 0;
    int32_t nextWritable = 0;
    int32_t leadInStart = 0;               // first block of the lead-in when CD-Text is sent there
    bool textInLeadIn = false;             // lead-in data form with R-W sub-channel (CD-Text)
    std::vector<uint8_t> leadInSubchannel; // 96 bytes of packed R-W per lead-in block
    std::string catalog;                   // the catalog number of the Q sub-channel, or empty
    std::map<uint8_t, std::string> isrcs;  // ISRC by track number

    // Layout of the block at address, or nothing outside the recording.
    std::optional<BlockLayout> LayoutAt(int32_t address) const;
};

enum class DiscStatus : uint8_t
{
    Empty = 0,
    Incomplete = 1,
    Complete = 2,
    Other = 3
};
enum class SessionState : uint8_t
{
    Empty = 0,
    Incomplete = 1,
    Complete = 3
};

struct DiscSummary
{
    DiscStatus status = DiscStatus::Empty;
    SessionState lastSessionState = SessionState::Empty;
    uint16_t sessions = 1; // including the open (possibly empty) session
    uint16_t firstTrackInLastSession = 1;
    uint16_t lastTrackInLastSession = 1;
};

class Disc
{
public:
    explicit Disc(MediumKind kind = MediumKind::CdR);

    MediumKind Kind() const { return m_kind; }
    const MediumTraits& Medium() const { return Traits(m_kind); }
    uint16_t Profile() const;
    bool RandomWritable() const { return Medium().overwritable || m_restrictedOverwrite; }
    bool Formatted() const;
    uint32_t Capacity() const; // user blocks of the whole medium (formatted size when formatted)
    bool Finalized() const { return m_finalized; }
    uint16_t ClosedSessions() const { return m_closedSessions; }
    const std::vector<Track>& Tracks() const { return m_tracks; }
    uint32_t Extent() const { return m_extent; }
    bool RestrictedOverwrite() const { return m_restrictedOverwrite; }

    DiscSummary Summary() const;
    // The blank track after the last one, where the next track starts; none on a complete disc
    // or while the last track is still open for writing.
    std::optional<Track> InvisibleTrack() const;
    // Track by number as READ TRACK INFORMATION and READ TOC see it (the invisible one included).
    std::optional<Track> TrackByNumber(uint16_t number) const;
    std::optional<Track> TrackContaining(int32_t address) const;
    uint16_t LastTrackNumber() const; // including the invisible track
    // First block after what has been recorded (READ CAPACITY, READ TOC lead-out).
    int32_t RecordedEnd() const;
    // Start of the lead-in of the next session (CD: in blocks), for READ DISC INFORMATION.
    int32_t NextSessionStart() const { return m_nextStart; }

    // Sequential recording. A write must start at the next writable address of an open track
    // (a reserved or an incomplete one, or the invisible track, which it opens).
    Sense AcceptWrite(int32_t address, uint32_t blocks, const BlockLayout& layout, bool packet,
                      bool fixedPacket);
    Sense AcceptRandomWrite(int32_t address, uint32_t blocks);
    Sense Reserve(uint32_t blocks);
    Sense CloseTrack(uint16_t number);
    // Closes the open session; without next session allowed the disc becomes complete.
    Sense CloseSession(bool nextSessionAllowed);
    void Finalize();

    // Session-at-once recording.
    Sense BeginCueSession(CueSession cue);
    CueSession* PendingCue() { return m_cue ? &*m_cue : nullptr; }
    const CueSession* PendingCue() const { return m_cue ? &*m_cue : nullptr; }
    // Turns what was written of the cue sheet's layout into tracks and closes the session.
    void FinishCueSession(bool nextSessionAllowed);

    // Erasing and formatting.
    void BlankAll();
    Sense BlankLastSession();
    Sense UncloseLastSession();
    // A capacity of 0 takes the medium's own; erase forgets what was recorded.
    void Format(uint32_t capacity, bool restrictedOverwrite, bool erase = false);

    void SetTrackText(uint16_t number, const std::string& title, const std::string& performer);
    void SetTrackIsrc(uint16_t number, const std::string& isrc);

    // CD-Text of the disc as a whole (track texts live in the tracks).
    std::string title, performer;
    std::string catalog;   // CD: the catalog number (MCN) of the Q sub-channel, or empty
    std::string timestamp; // SEND DVD STRUCTURE format 0Fh

    // Persistence needs to see and set everything.
    struct Raw
    {
        MediumKind kind = MediumKind::CdR;
        bool restrictedOverwrite = false;
        bool formatted = false;
        uint32_t formattedCapacity = 0;
        uint32_t extent = 0;
        uint16_t closedSessions = 0;
        bool finalized = false;
        int32_t nextStart = 0;
        std::vector<Track> tracks;
        std::optional<CueSession> cue;
    };
    Raw ToRaw() const;
    static Disc FromRaw(Raw raw);

private:
    uint16_t OpenSession() const { return uint16_t(m_closedSessions + 1); }
    Track* OpenTrack(); // the incomplete (unreserved, not closed) last track
    int32_t Align(int32_t address) const;
    int32_t GapAfterTrack(const Track& track) const;
    void AfterSessionClosed(bool nextSessionAllowed, int32_t end);
    void RecomputeNextStart();

    MediumKind m_kind;
    bool m_restrictedOverwrite = false;
    bool m_formatted = false;
    uint32_t m_formattedCapacity = 0;
    uint32_t m_extent = 0;
    uint16_t m_closedSessions = 0;
    bool m_finalized = false;
    int32_t m_nextStart = 0;
    std::vector<Track> m_tracks;
    std::optional<CueSession> m_cue;
};

// MMC-5 data block types of the write parameters page (table 645) and the cue sheet data forms
// (table 557) as block layouts; nothing for the forms the recorder does not take.
std::optional<BlockLayout> LayoutForDataBlockType(uint8_t dataBlockType, bool audioTrack);
std::optional<BlockLayout> LayoutForCueDataForm(uint8_t dataForm, uint8_t controlAddress);

// The Q sub-channel codes as a host gives them in ASCII (a cue sheet, the write parameters
// page): a catalog number of 13 digits, an ISRC of 12 digits or capital letters.
bool IsCatalogText(const std::string& text);
bool IsIsrcText(const std::string& text);

// CD addresses: MSF absolute time and block address (00:02:00 is block 0).
int32_t MsfToAddress(uint8_t minute, uint8_t second, uint8_t frame);
void AddressToMsf(int32_t address, uint8_t& minute, uint8_t& second, uint8_t& frame);

// Gaps a real recorder leaves between sessions and tracks (Orange Book for CD; an ECC block for
// DVD, a cluster for BD).
constexpr int32_t kCdFirstLeadOut = 6750;
constexpr int32_t kCdLaterLeadOut = 2250;
constexpr int32_t kCdLeadIn = 4500;
constexpr int32_t kCdRunOut = 2;
constexpr int32_t kDvdSessionGap = 4096;
// ATIP of the emulated 80-minute CD: lead-in from 97:26:66, last lead-out start 79:59:74.
constexpr int32_t kCdAtipLeadInStart = -11634;

} // namespace quillmere::vdrive
