#include "audio/CueLayout.h"

#include "audio/WaveFile.h"

#include <algorithm>
#include <sys/stat.h>

namespace quillmere::audio {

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

void CueLayout::ClearTracks()
{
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
        count += file.Tracks.size();
    }
    return count;
}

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
    const uint8_t dataForm = firstType.dataForm; // every later entry uses it
    if (firstType.leadInDataForm >= 0) {
        AddEntry(firstType.controlAddress, 0x00, 0x00,
                 static_cast<uint8_t>(firstType.leadInDataForm), 0);
    }
    AddEntry(firstType.controlAddress, 0x01, 0x00, dataForm, 0);

    uint8_t trackNumber = 1;
    uint8_t lastControlAddress = firstType.controlAddress;
    int64_t trackBytesTotal = 0;
    for (const TFiles& file : m_files) {
        say("FILE : " + file.FileName + " " + FileTypeName(file.FileType) + " " +
            MsfText(file.Frames));
        if (file.Tracks.empty()) {
            return kCueSheetFileWithoutTrack;
        }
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
            lastControlAddress = type.controlAddress;
            say("  TRACK : " + std::to_string(trackNumber) + " " + type.name + " PREGAP " +
                MsfText(track.Pregap));
            uint8_t indexNumber = 0;
            if (track.Pregap > 0) {
                if (sessionAtOnce) {
                    m_plan.push_back({"", kEntryPregapSilence, kTrackTypeSilence, 0,
                                      track.Pregap * type.sectorBytes, 0, 0});
                }
                if (trackNumber != 1) {
                    say("    INDEX  : 0 " + MsfText(position));
                    AddEntry(type.controlAddress, trackNumber, 0, dataForm, position);
                }
                indexNumber = 1;
                position += track.Pregap;
            } else {
                const bool startsAtOne =
                    trackNumber == 1 || file.FileType == kFileCodeWave || track.IndexCount == 1;
                indexNumber = startsAtOne ? 1 : 0;
            }

            const int64_t trackStart = filePosition;
            int64_t trackBytes = 0;
            int64_t firstSpanBytes = 0;
            for (size_t k = 0; k < track.IndexCount && indexCursor < file.IndexLengths.size();
                 ++k, ++indexCursor) {
                const int64_t length = file.IndexLengths[indexCursor];
                const int64_t bytes = length * type.sectorBytes;
                say("    INDEX  : " + std::to_string(indexNumber) + " " + MsfText(position));
                AddEntry(type.controlAddress, trackNumber, indexNumber, dataForm, position);
                if (sessionAtOnce) {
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
            if (!m_plan.empty()) {
                m_plan.back().TrackEnd = 1;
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
