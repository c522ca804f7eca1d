#pragma once
// The in-memory layout of an audio CD: source files, their tracks and index points, and the two
// things built from it for a recording: the cue sheet of SEND CUE SHEET (MMC-5) and the write
// plan, the ordered byte ranges (file spans and silence) that the read-ahead thread streams.

#include "audio/CueTypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quillmere::audio {

struct TTrack
{
    uint8_t TrackType = ttAudio;
    uint32_t Pregap = 0; // frames of silence before the track
    uint8_t IndexCount = 0;
    // Control bits of the Q sub-channel beyond the data bit: kControlPreEmphasis,
    // kControlCopyPermitted.
    uint8_t Control = 0;
    std::string Isrc; // twelve characters, or empty
    // Frames of silence after the track's sound, inside its last index.
    uint32_t Postgap = 0;
    // The number of the first index point when the caller gave it (0: a pause taken from the
    // file, 1: the track's start); -1 leaves it to the layout's rule.
    int FirstIndexNumber = -1;
    // CD-Text of the track.
    std::string Title, Performer, Songwriter;
    // The index points of the track before, going on in this file (a track whose pause lies at
    // the end of the file before): no track of its own.
    bool Continues = false;
};

constexpr uint8_t kControlPreEmphasis = 0x10;
constexpr uint8_t kControlCopyPermitted = 0x20;

// Whether text is a catalog number (13 digits) or an ISRC (CC-OOO-YY-NNNNN, written without
// the hyphens: two letters, three letters or digits, seven digits) as the Q sub-channel
// carries them.
bool IsCatalogNumber(const std::string& text);
bool IsIsrc(const std::string& text);

struct TFiles
{
    std::string FileName;
    uint8_t FileType = kFileCodeWave;
    int64_t Frames = 0;
    uint32_t DataOffset = 0;
    int64_t DataEnd = 0; // file offset where the sound data ends
    // Frames of silence added after the sound so that the track reaches the CD minimum.
    int64_t PaddedFrames = 0;
    std::vector<TTrack> Tracks;
    std::vector<uint32_t> IndexPositions; // frames from the start of the file's data
    std::vector<int64_t> IndexLengths;    // frames of each index span
};

// BuildCueSheet results.
constexpr uint16_t kCueSheetOk = 0;
constexpr uint16_t kCueSheetFileWithoutTrack = 0xFFFE;

// The shortest track a CD may hold (Red Book): four seconds.
constexpr int64_t kMinimumTrackFrames = 300;

class CueLayout
{
public:
    using TraceSink = std::function<void(const std::string& line)>;

    static constexpr size_t kMaxIndexPointsPerFile = 10000;
    static constexpr size_t kMaxIndexPointsPerTrack = 100;

    // fileType 0: a 44.1 kHz 16-bit stereo WAVE file; 2: a raw image of 2352-byte sectors; other
    // codes are kept with no length. False (with LastAddFileError) when the file does not qualify
    // or holds no sound at all. A WAVE file shorter than four seconds is padded with silence to
    // four seconds (PaddedFrames says how much).
    bool AddFile(const std::string& fileName, uint8_t fileType);
    void AddTrack(uint8_t trackType);
    bool AddIndex(int minutes, int seconds, int frames);
    void SetPregap(uint32_t frames);
    // The current track's ISRC (false unless IsIsrc) and control bits.
    bool SetIsrc(const std::string& isrc);
    void SetControl(uint8_t control);
    void SetPostgap(uint32_t frames);
    void SetFirstIndexIsZero(bool zero);
    // The current track goes on with the track before it from the index point given.
    void ContinuePreviousTrack(int firstIndexNumber);
    // Every sector goes to the drive as the source holds it, 2352 bytes with sync and header
    // for data (a BIN/CUE image), each track announced with its own data form.
    void SetRawSectors(bool raw) { m_rawSectors = raw; }
    bool RawSectors() const { return m_rawSectors; }
    void SetTrackText(const std::string& title, const std::string& performer,
                      const std::string& songwriter);
    // The disc's catalog number (false unless IsCatalogNumber; empty clears it).
    bool SetCatalog(const std::string& catalog);
    const std::string& Catalog() const { return m_catalog; }
    void ClearTracks();

    uint16_t BuildCueSheet(TWriteMethod method, const TraceSink& trace = {});

    const std::vector<TFiles>& Files() const { return m_files; }
    const std::vector<CueSheetEntry>& CueSheet() const { return m_cueSheet; }
    const std::vector<TFilesQue>& Plan() const { return m_plan; }
    int64_t TotalBytes() const { return m_totalBytes; }
    // Frames the last BuildCueSheet takes from the disc's next writable address to the start of
    // the lead-out: what must fit before the last possible lead-out.
    int64_t FramesToLeadOut(TWriteMethod method) const;
    size_t TrackCount() const;
    // The ISRC of the layout's track number (1-based), empty when it has none or there is no
    // such track.
    std::string IsrcOfTrack(size_t number) const;
    const std::string& LastAddFileError() const { return m_lastAddFileError; }

private:
    void AddEntry(uint8_t controlAddress, uint8_t track, uint8_t index, uint8_t dataForm,
                  int64_t position);
    // Two entries with ADR 3 that give the track's ISRC to the drive.
    void AddIsrcEntries(const TTrack& track, uint8_t trackNumber, uint8_t controlAddress);

    std::vector<TFiles> m_files;
    // The file and track the last AddTrack made current; -1 before the first one.
    long m_currentFile = -1;
    long m_currentTrack = -1;
    int64_t m_lastIndexPosition = 0;
    std::vector<CueSheetEntry> m_cueSheet;
    std::vector<TFilesQue> m_plan;
    int64_t m_totalBytes = 0;
    std::string m_lastAddFileError;
    std::string m_catalog;
    bool m_rawSectors = false;
};

} // namespace quillmere::audio
