#include "audio/CueLayout.h"

#include "audio/WaveFile.h"

#include <algorithm>
#include <sys/stat.h>

namespace quillmere::audio {

namespace {

// Where a file's sound goes on the disc when it is laid out gapless.
struct FileSpan
{
    bool joined = false;    // part of a gapless run of files
    bool joinsNext = false; // the next file's sound starts on the following sample
    int64_t frames = 0;     // frames its track takes on the disc
    int64_t offset = 0;     // first byte of its plan entry in the file
    int64_t bytes = 0;      // bytes of its plan entry
};

constexpr int64_t kSampleFrameBytes = 4; // one stereo sample of 16 bits

// Sound bytes of a WAVE file in whole stereo samples: a half sample at the end would shift the
// channels of everything joined after it.
int64_t WholeSampleBytes(const TFiles& file)
{
    return (file.DataEnd - file.DataOffset) / kSampleFrameBytes * kSampleFrameBytes;
}

// The sound of a WAVE file of audio tracks can run on into its neighbours' frames when it is
// one piece (it starts at its first index point, no silence between its tracks), was not
// padded, and its last index span keeps a frame whichever way its end is rounded.
bool JoinableEnds(const TFiles& file)
{
    if (file.FileType != kFileCodeWave || file.PaddedFrames != 0 || file.Tracks.empty() ||
        file.IndexPositions.empty() || file.IndexPositions.front() != 0 ||
        file.IndexPositions.back() + 2 >= file.Frames) {
        return false;
    }
    for (size_t t = 0; t < file.Tracks.size(); ++t) {
        const TTrack& track = file.Tracks[t];
        if (track.TrackType != ttAudio || (t > 0 && track.Pregap != 0) ||
            (t + 1 < file.Tracks.size() && track.Postgap != 0)) {
            return false;
        }
    }
    return true;
}

// A file can share frames with its neighbours when it is one audio track of a WAVE file that
// starts at its first sample and is long enough to stay above the CD minimum whichever way its
// ends are rounded to frames.
bool Joinable(const TFiles& file)
{
    return JoinableEnds(file) && file.Tracks.size() == 1 &&
           WholeSampleBytes(file) >= (kMinimumTrackFrames + 1) * kFrameBytes;
}

// The last track of the file goes on in the next one (its pause ends this file): the sound
// runs on without an edge, whatever else the files hold.
bool RunsOnInto(const TFiles& file, const TFiles& next)
{
    return !next.Tracks.empty() && next.Tracks.front().Continues && !file.Tracks.empty() &&
           file.Tracks.back().Postgap == 0 && JoinableEnds(file) && JoinableEnds(next);
}

int64_t NearestFrameEdge(int64_t bytes)
{
    return (bytes + kFrameBytes / 2) / kFrameBytes;
}

// Session at once, consecutive audio files with no pause between them make one continuous
// stream: each track begins at the frame edge nearest to its first sample, so that no track
// gains or loses more than half a frame, and only the end of the run is padded with silence.
std::vector<FileSpan> GaplessSpans(const std::vector<TFiles>& files, bool sessionAtOnce)
{
    std::vector<FileSpan> spans(files.size());
    if (!sessionAtOnce) {
        return spans;
    }
    int64_t runBytes = 0; // sound bytes of the run before the file
    for (size_t i = 0; i < files.size(); ++i) {
        const TFiles& file = files[i];
        FileSpan& span = spans[i];
        const bool fromPrevious = i > 0 && spans[i - 1].joinsNext;
        // A pause after the track or before the next ends the run.
        span.joinsNext = i + 1 < files.size() &&
                         ((Joinable(file) && Joinable(files[i + 1]) &&
                           file.Tracks.front().Postgap == 0 &&
                           files[i + 1].Tracks.front().Pregap == 0) ||
                          RunsOnInto(file, files[i + 1]));
        span.joined = fromPrevious || span.joinsNext;
        if (!span.joined) {
            continue;
        }
        if (!fromPrevious) {
            runBytes = 0;
        }
        const int64_t sound = WholeSampleBytes(file);
        const int64_t startEdge = NearestFrameEdge(runBytes);
        const int64_t endEdge = span.joinsNext ? NearestFrameEdge(runBytes + sound)
                                               : FramesFor(runBytes + sound);
        span.frames = endEdge - startEdge;
        span.offset = file.DataOffset;
        span.bytes = span.joinsNext ? sound : endEdge * kFrameBytes - runBytes;
        runBytes += sound;
    }
    return spans;
}

} // namespace

bool CueLayout::AddFile(const std::string& fileName, uint8_t fileType)
{
    m_lastAddFileError.clear();
    TFiles file;
    file.FileName = fileName;
    file.FileType = fileType;
    if (fileType == kFileCodeWave) {
        auto wave = InspectWaveFile(fileName);
        if (!wave) {
            m_lastAddFileError = wave.GetError().message;
            return false;
        }
        if (wave->dataBytes == 0) {
            m_lastAddFileError = fileName + ": holds no sound (its data chunk is empty)";
            return false;
        }
        file.DataOffset = static_cast<uint32_t>(wave->dataOffset);
        file.DataEnd = wave->dataOffset + wave->dataBytes;
        file.Frames = FramesFor(wave->dataBytes);
        // The read-ahead gives zeros past DataEnd, so the pad is silence.
        if (file.Frames < kMinimumTrackFrames) {
            file.PaddedFrames = kMinimumTrackFrames - file.Frames;
            file.Frames = kMinimumTrackFrames;
        }
    } else if (fileType == kFileCodeRawImage) {
        struct stat st
        {
        };
        if (::stat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            m_lastAddFileError = "cannot find the image file " + fileName;
            return false;
        }
        file.DataEnd = st.st_size;
        file.Frames = FramesFor(st.st_size);
    }
    m_files.push_back(std::move(file));
    m_lastIndexPosition = 0;
    return true;
}

void CueLayout::AddTrack(uint8_t trackType)
{
    if (m_files.empty()) {
        return;
    }
    TTrack track;
    track.TrackType = trackType;
    m_files.back().Tracks.push_back(track);
    // The current file changes here and not in AddFile, so a new file needs its AddTrack before
    // its index points are added.
    m_currentFile = static_cast<long>(m_files.size()) - 1;
    m_currentTrack = static_cast<long>(m_files.back().Tracks.size()) - 1;
}

bool CueLayout::AddIndex(int minutes, int seconds, int frames)
{
    if (m_currentFile < 0 || minutes < 0 || seconds < 0 || frames < 0) {
        return false;
    }
    TFiles& file = m_files[m_currentFile];
    TTrack& track = file.Tracks[m_currentTrack];
    const int64_t position = MsfToFrames(minutes, seconds, frames);
    // Positions have to rise through the whole file, across its tracks, because span lengths are
    // the differences between neighbours.
    if (m_lastIndexPosition != 0 && position <= m_lastIndexPosition) {
        return false;
    }
    if (track.IndexCount >= kMaxIndexPointsPerTrack ||
        file.IndexPositions.size() >= kMaxIndexPointsPerFile) {
        return false;
    }
    // An index point past the end of the file would give its span a negative length and run the
    // disc's timeline backwards.
    if (position > file.Frames) {
        return false;
    }
    const size_t n = file.IndexPositions.size();
    file.IndexPositions.push_back(static_cast<uint32_t>(position));
    // The new span runs to the end of the file until the next point cuts it. In a file of 10000
    // frames, a point at 0 gives a length of 10000; a second one at 4500 changes that to 4500 and
    // gets 5500 itself. The cut needs the previous position, so m_lastIndexPosition is updated
    // after it.
    file.IndexLengths.push_back(file.Frames - position);
    if (n > 0) {
        file.IndexLengths[n - 1] = position - m_lastIndexPosition;
    }
    ++track.IndexCount;
    m_lastIndexPosition = position;
    return true;
}

void CueLayout::SetPregap(uint32_t frames)
{
    if (m_currentFile >= 0) {
        m_files[m_currentFile].Tracks[m_currentTrack].Pregap = frames;
    }
}

bool IsCatalogNumber(const std::string& text)
{
    return text.size() == 13 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsIsrc(const std::string& text)
{
    auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (text.size() != 12) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool fits = i < 2 ? upper(c) : (i < 5 ? upper(c) || digit(c) : digit(c));
        if (!fits) {
            return false;
        }
    }
    return true;
}

bool CueLayout::SetIsrc(const std::string& isrc)
{
    if (m_currentFile < 0 || (!isrc.empty() && !IsIsrc(isrc))) {
        return false;
    }
    m_files[m_currentFile].Tracks[m_currentTrack].Isrc = isrc;
    return true;
}

void CueLayout::SetControl(uint8_t control)
{
    if (m_currentFile >= 0) {
        m_files[m_currentFile].Tracks[m_currentTrack].Control =
            control & (kControlPreEmphasis | kControlCopyPermitted);
    }
}

void CueLayout::SetPostgap(uint32_t frames)
{
    if (m_currentFile >= 0) {
        m_files[m_currentFile].Tracks[m_currentTrack].Postgap = frames;
    }
}

void CueLayout::SetFirstIndexIsZero(bool zero)
{
    if (m_currentFile >= 0) {
        m_files[m_currentFile].Tracks[m_currentTrack].FirstIndexNumber = zero ? 0 : 1;
    }
}

void CueLayout::ContinuePreviousTrack(int firstIndexNumber)
{
    if (m_currentFile < 0) {
        return;
    }
    const TTrack* before = nullptr;
    for (long f = m_currentFile, t = m_currentTrack - 1; f >= 0 && !before; --f) {
        const auto& tracks = m_files[f].Tracks;
        if (f != m_currentFile) {
            t = static_cast<long>(tracks.size()) - 1;
        }
        if (t >= 0) {
            before = &tracks[t];
        }
    }
    if (before == nullptr) {
        return;
    }
    TTrack& track = m_files[m_currentFile].Tracks[m_currentTrack];
    track.Continues = true;
    track.FirstIndexNumber = firstIndexNumber;
    // Its index points carry the flags of the track they belong to.
    track.Control = before->Control;
}

void CueLayout::SetTrackText(const std::string& title, const std::string& performer,
                             const std::string& songwriter)
{
    if (m_currentFile >= 0) {
        TTrack& track = m_files[m_currentFile].Tracks[m_currentTrack];
        track.Title = title;
        track.Performer = performer;
        track.Songwriter = songwriter;
    }
}

bool CueLayout::SetCatalog(const std::string& catalog)
{
    if (!catalog.empty() && !IsCatalogNumber(catalog)) {
        return false;
    }
    m_catalog = catalog;
    return true;
}

void CueLayout::AddIsrcEntries(const TTrack& track, uint8_t trackNumber, uint8_t controlAddress)
{
    if (track.Isrc.empty()) {
        return;
    }
    // MMC-5 cue sheet: ADR 3, the track number, then I1-I6 and I7-I12 in bytes 2-7.
    const uint8_t control = (controlAddress & 0xF0) | 0x03;
    CueSheetEntry first{control, trackNumber};
    CueSheetEntry second{control, trackNumber};
    for (size_t i = 0; i < 6; ++i) {
        first[2 + i] = static_cast<uint8_t>(track.Isrc[i]);
        second[2 + i] = static_cast<uint8_t>(track.Isrc[6 + i]);
    }
    m_cueSheet.push_back(first);
    m_cueSheet.push_back(second);
}

void CueLayout::ClearTracks()
{
    m_rawSectors = false;
    m_files.clear();
    m_currentFile = -1;
    m_currentTrack = -1;
    m_lastIndexPosition = 0;
    m_cueSheet.clear();
    m_plan.clear();
    m_totalBytes = 0;
}

size_t CueLayout::TrackCount() const
{
    size_t count = 0;
    for (const TFiles& file : m_files) {
        count += static_cast<size_t>(std::count_if(file.Tracks.begin(), file.Tracks.end(),
                                                   [](const TTrack& t) { return !t.Continues; }));
    }
    return count;
}

std::string CueLayout::IsrcOfTrack(size_t number) const
{
    // A track that runs on into the next file is one track: its later parts take no number.
    for (const TFiles& file : m_files) {
        for (const TTrack& track : file.Tracks) {
            if (track.Continues) {
                continue;
            }
            if (--number == 0) {
                return track.Isrc;
            }
        }
    }
    return {};
}

// The last three bytes are the absolute time: position 4650 is stored as 1, 2, 0.
void CueLayout::AddEntry(uint8_t controlAddress, uint8_t track, uint8_t index, uint8_t dataForm,
                         int64_t position)
{
    const Msf msf = FramesToMsf(position);
    m_cueSheet.push_back(
        {controlAddress, track, index, dataForm, 0x00, msf.minutes, msf.seconds, msf.frames});
}

uint16_t CueLayout::BuildCueSheet(TWriteMethod method, const TraceSink& trace)
{
    auto say = [&trace](const std::string& line) {
        if (trace) {
            trace(line);
        }
    };
    m_plan.clear();
    m_cueSheet.clear();
    m_totalBytes = 0;
    if (m_files.empty()) {
        return kCueSheetOk;
    }
    if (m_files.front().Tracks.empty()) {
        return kCueSheetFileWithoutTrack;
    }
    const bool sessionAtOnce = IsSessionAtOnce(method);
    int64_t position = kLeadInSilenceFrames; // absolute time, 00:02:00 = first program block

    const TTrack& firstTrack = m_files.front().Tracks.front();
    if (sessionAtOnce) {
        m_plan.push_back(
            {"", m_files.front().FileType, firstTrack.TrackType, 0, kTwoSecondsBytes, 0, 0});
    }
    const TrackTypeInfo& firstType = TrackTypeOf(firstTrack.TrackType);
    // Every later entry uses the first track's data form, unless each sector goes as it is:
    // then each track has its own (MMC-5 cue sheet: 00h audio, 11h raw Mode 1, 21h raw Mode 2
    // as CD-ROM XA writes it, sub-headers and EDC/ECC from the host).
    const auto formOf = [this, &firstType](const TTrack& track) {
        if (!m_rawSectors) {
            return firstType.dataForm;
        }
        switch (track.TrackType) {
        case ttAudio:
            return uint8_t{0x00};
        case ttMode2_2352:
            return uint8_t{0x21};
        default:
            return uint8_t{0x11};
        }
    };
    const uint8_t dataForm = formOf(firstTrack);
    if (!m_catalog.empty()) {
        // The catalog number, ADR 2: N1-N7 in bytes 1-7, then N8-N13 in bytes 1-6.
        CueSheetEntry first{0x02};
        CueSheetEntry second{0x02};
        for (size_t i = 0; i < 7; ++i) {
            first[1 + i] = static_cast<uint8_t>(m_catalog[i]);
        }
        for (size_t i = 0; i < 6; ++i) {
            second[1 + i] = static_cast<uint8_t>(m_catalog[7 + i]);
        }
        m_cueSheet.push_back(first);
        m_cueSheet.push_back(second);
        say("CATALOG : " + m_catalog);
    }
    if (firstType.leadInDataForm >= 0) {
        AddEntry(firstType.controlAddress, 0x00, 0x00,
                 static_cast<uint8_t>(firstType.leadInDataForm), 0);
    }
    const uint8_t firstControl = firstType.controlAddress | firstTrack.Control;
    AddIsrcEntries(firstTrack, 0x01, firstControl);
    AddEntry(firstControl, 0x01, 0x00, dataForm, 0);

    const std::vector<FileSpan> spans = GaplessSpans(m_files, sessionAtOnce);
    size_t fileIndex = 0;
    uint8_t trackNumber = 1;
    uint8_t lastControlAddress = firstType.controlAddress;
    int64_t trackBytesTotal = 0;
    int pendingTrackEnds = 0;
    for (const TFiles& file : m_files) {
        say("FILE : " + file.FileName + " " + FileTypeName(file.FileType) + " " +
            MsfText(file.Frames));
        if (file.Tracks.empty()) {
            return kCueSheetFileWithoutTrack;
        }
        const FileSpan& span = spans[fileIndex++];
        // Frames before the first index point belong to no track; the spans are read from where
        // their index points stand.
        const int64_t firstIndexFrame = file.IndexPositions.empty() ? 0 : file.IndexPositions[0];
        int64_t filePosition = (file.FileType == kFileCodeWave ? file.DataOffset : 0);
        size_t indexCursor = 0;
        bool firstTrackOfFile = true;
        for (const TTrack& track : file.Tracks) {
            const TrackTypeInfo& type = TrackTypeOf(track.TrackType);
            if (firstTrackOfFile) {
                filePosition += firstIndexFrame * type.sectorBytes;
                firstTrackOfFile = false;
            }
            if (track.Continues && trackNumber > 1) {
                --trackNumber; // the same track, from the next file on
            }
            const uint8_t control = type.controlAddress | track.Control;
            const uint8_t trackForm = formOf(track);
            lastControlAddress = type.controlAddress;
            say("  TRACK : " + std::to_string(trackNumber) + " " + type.name + " PREGAP " +
                MsfText(track.Pregap));
            if (trackNumber != 1 && !track.Continues) {
                AddIsrcEntries(track, trackNumber, control);
            }
            uint8_t indexNumber = 0;
            if (track.Pregap > 0) {
                if (sessionAtOnce) {
                    m_plan.push_back({"", kEntryPregapSilence, kTrackTypeSilence, 0,
                                      track.Pregap * type.sectorBytes, 0, 0});
                }
                if (trackNumber != 1) {
                    say("    INDEX  : 0 " + MsfText(position));
                    AddEntry(control, trackNumber, 0, trackForm, position);
                }
                indexNumber = 1;
                position += track.Pregap;
            } else {
                const bool startsAtOne =
                    trackNumber == 1 || file.FileType == kFileCodeWave || track.IndexCount == 1;
                indexNumber = startsAtOne ? 1 : 0;
            }
            // Track 1 opens with its index 0 entry at 00:00:00, and a pregap brings one too: a
            // first index point that belongs to index 0 only lengthens it.
            const bool hasIndexZeroEntry =
                !track.Continues && (trackNumber == 1 || track.Pregap > 0);
            if (track.FirstIndexNumber >= 0) {
                indexNumber = static_cast<uint8_t>(track.FirstIndexNumber);
            }

            const int64_t trackStart = filePosition;
            int64_t trackBytes = 0;
            int64_t firstSpanBytes = 0;
            for (size_t k = 0; k < track.IndexCount && indexCursor < file.IndexLengths.size();
                 ++k, ++indexCursor) {
                int64_t length = file.IndexLengths[indexCursor];
                const bool lastSpan = indexCursor + 1 == file.IndexLengths.size();
                if (span.joined && lastSpan) {
                    length += span.frames - file.Frames;
                }
                const int64_t bytes = length * type.sectorBytes;
                if (indexNumber != 0 || !hasIndexZeroEntry) {
                    say("    INDEX  : " + std::to_string(indexNumber) + " " + MsfText(position));
                    AddEntry(control, trackNumber, indexNumber, trackForm, position);
                }
                if (span.joined) {
                    // One exact span for the whole sound of the file; the last one of a run
                    // takes the silence up to the end of its frame.
                    if (lastSpan) {
                        m_plan.push_back({file.FileName, kEntryIndexSpan, track.TrackType,
                                          span.offset, span.bytes, 0, file.DataEnd,
                                          span.joinsNext});
                    }
                } else if (sessionAtOnce) {
                    m_plan.push_back({file.FileName, kEntryIndexSpan, track.TrackType, filePosition,
                                      bytes, 0, file.DataEnd});
                }
                if (k == 0) {
                    firstSpanBytes = bytes;
                }
                position += length;
                filePosition += bytes;
                trackBytes += bytes;
                ++indexNumber;
            }
            if (track.Postgap > 0 && sessionAtOnce) {
                m_plan.push_back({"", kEntryPregapSilence, kTrackTypeSilence, 0,
                                  track.Postgap * type.sectorBytes, 0, 0});
                position += track.Postgap;
            }
            if (!sessionAtOnce) {
                // The drive writes the two-second pause of a track-at-once track itself, so a
                // later track leaves out its index 0 span; a track with one index point has none.
                TFilesQue entry{file.FileName, file.FileType, track.TrackType,
                                trackStart,    trackBytes,    0,
                                file.DataEnd};
                if (trackNumber != 1 && track.IndexCount >= 2) {
                    entry.Offset = trackStart + firstSpanBytes;
                    entry.Size = trackBytes - firstSpanBytes;
                }
                trackBytesTotal += entry.Size;
                m_plan.push_back(entry);
            }
            // A track ends with the last entry that holds its sound; inside the one entry of a
            // gapless file the ends are counted when that entry comes. A track that goes on in
            // the next file has not ended.
            const size_t trackIndex = static_cast<size_t>(&track - file.Tracks.data());
            const TTrack* next = trackIndex + 1 < file.Tracks.size() ? &file.Tracks[trackIndex + 1]
                                 : fileIndex < m_files.size() && !m_files[fileIndex].Tracks.empty()
                                     ? &m_files[fileIndex].Tracks.front()
                                     : nullptr;
            if (!(next && next->Continues)) {
                ++pendingTrackEnds;
            }
            if (!m_plan.empty() && (!span.joined || trackIndex + 1 == file.Tracks.size())) {
                m_plan.back().TrackEnd = static_cast<uint8_t>(m_plan.back().TrackEnd + pendingTrackEnds);
                pendingTrackEnds = 0;
            }
            ++trackNumber;
        }
    }

    const uint8_t leadOutForm =
        firstType.leadInDataForm >= 0 ? static_cast<uint8_t>(firstType.leadInDataForm) : dataForm;
    say("LEAD OUT   : " + MsfText(position));
    AddEntry(lastControlAddress, 0xAA, 0x01, leadOutForm, position);

    // Track-at-once counts the first track's two seconds of pause the drive adds, so that the
    // writer's byte count (it starts at 352800) ends at the total.
    m_totalBytes = sessionAtOnce ? position * kFrameBytes : kTwoSecondsBytes + trackBytesTotal;
    return kCueSheetOk;
}

int64_t CueLayout::FramesToLeadOut(TWriteMethod method) const
{
    if (m_files.empty()) {
        return 0;
    }
    if (IsSessionAtOnce(method)) {
        // The total runs from the pregap of track 1 (two seconds before address 0).
        return m_totalBytes / kFrameBytes - kLeadInSilenceFrames;
    }
    // Track-at-once: the total counts the first pause, which lies before the next writable
    // address; each later track brings its own two-second pause written by the drive.
    const int64_t tracks = static_cast<int64_t>(TrackCount());
    return (m_totalBytes - kTwoSecondsBytes) / kFrameBytes + (tracks - 1) * kLeadInSilenceFrames;
}

} // namespace quillmere::audio
