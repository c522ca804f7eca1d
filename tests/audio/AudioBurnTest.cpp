// Whole recordings on the virtual recorder: the layout reaches the disc as written, checked on
// the exported BIN/CUE with libcdio (cd-info and its image driver) and byte by byte.

#include "WaveFixture.h"
#include "audio/CueBurner.h"

#include <cdio/cdio.h>
#include <chrono>
#include <csignal>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <sstream>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quillmere::audio {
namespace {

using namespace std::chrono_literals;
using testing::TempFolder;
using testing::ToneSamples;
using testing::WaveBytes;
using testing::WriteFile;

// Both paths point into the build folder, so the tests run the program and the recorder library of
// the same build.
const std::string kCli = QUILLMERE_BINARY_DIR "/cli/quillmere-cli";
const std::string kLibrary = QUILLMERE_BINARY_DIR "/vdrive/libquillmere-vdrive.so";

// Within single quotes the shell takes spaces and other special characters as they are. The text
// itself must not contain a single quote, which would end the quoting.
std::string Quote(const std::string& text)
{
    return "'" + text + "'";
}

// Runs a command line; its exit status, with stdout and stderr in output.
int RunCommand(const std::string& command, std::string* output = nullptr)
{
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return -1;
    }
    std::string text;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        text.append(buffer, got);
    }
    // pclose waits for the command to end and returns its wait status, which still has to be
    // unpacked.
    const int status = ::pclose(pipe);
    if (output) {
        *output = text;
    }
    // A command ended by a signal gives -1. The tests expect 0 or 1, so a crash cannot pass for a
    // clean refusal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that cannot be opened gives an empty vector, which then fails the size checks of the
// callers.
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string CdInfo(const std::string& cue)
{
    std::string info;
    EXPECT_EQ(RunCommand("cd-info --no-header --no-device-info --no-cddb --cue-file " + Quote(cue),
                         &info),
              0)
        << info;
    return info;
}

// A virtual recorder of its own, with a blank CD-R, and three tone tracks.
class AudioBurn : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv("QUILLMERE_VDRIVE_DIR", (m_folder.Path() / "vdrive").c_str(), 1);
        // The variable has to be set before this first command, because the started programs
        // inherit it. Each test has its own folder, so no disc or fault carries over to the next.
        Vdrive("insert cd-r");
        // Lengths that end inside a frame, so that padding is checked too.
        m_samples = {ToneSamples(440.0, 330, 1000), ToneSamples(523.25, 400),
                     ToneSamples(659.25, 310, 2)};
        for (size_t i = 0; i < m_samples.size(); ++i) {
            m_waves.push_back(m_folder.File("tone" + std::to_string(i + 1) + ".wav"));
            WriteFile(m_waves.back(), WaveBytes(m_samples[i]));
        }
    }

    // Controls the recorder through a separate process, which is why it also works while this
    // process is recording. The arguments go to the shell as they are, so callers quote their
    // paths.
    std::string Vdrive(const std::string& arguments)
    {
        std::string output;
        EXPECT_EQ(RunCommand(Quote(kCli) + " vdrive " + arguments, &output), 0) << output;
        return output;
    }

    // Opens the recorder's library, as the audio command does.
    void Open(TCueBurner& burner)
    {
        auto library = drive::OpenAspiLibrary(kLibrary);
        ASSERT_TRUE(library) << library.GetError().message;
        // The order matters: a drive can be selected only after the library is attached and lists
        // one.
        burner.AttachAspi(library.Value(), false);
        ASSERT_FALSE(burner.DeviceList().empty());
        burner.SelectDevice(burner.DeviceList().front());
        ASSERT_EQ(burner.DeviceType(), 5);
    }

    // One track per wave; isrcs gives the tracks' ISRCs in order (empty: none).
    void Layout(TCueBurner& burner, uint32_t pregapFrames,
                const std::vector<std::string>& isrcs = {})
    {
        burner.ClearTracks();
        for (size_t i = 0; i < m_waves.size(); ++i) {
            ASSERT_TRUE(burner.AddFile(m_waves[i], kFileCodeWave))
                << burner.Layout().LastAddFileError();
            burner.AddTrack(ttAudio);
            ASSERT_TRUE(burner.AddIndex(0, 0, 0));
            burner.SetPregap(pregapFrames);
            if (i < isrcs.size()) {
                ASSERT_TRUE(burner.SetIsrc(isrcs[i]));
            }
        }
    }

    // Starts a recording and waits for its end; the OnWriteDone text.
    std::string Record(TCueBurner& burner, const std::function<void()>& whileWriting = {})
    {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<std::string> outcome;
        burner.OnWriteDone = [&](const std::string& error) {
            std::lock_guard lock(mutex);
            outcome = error;
            done.notify_all();
        };
        if (!burner.BurnCD()) {
            std::lock_guard lock(mutex);
            EXPECT_FALSE(outcome.has_value()) << "an end event after a refused start";
            return "BurnCD refused: " + burner.ErrorText();
        }
        if (whileWriting) {
            whileWriting();
        }
        {
            std::unique_lock lock(mutex);
            EXPECT_TRUE(done.wait_for(lock, 120s, [&] { return outcome.has_value(); }));
        }
        burner.WaitForRecording();
        return outcome.value_or("no end");
    }

    struct ExportedTrack
    {
        // Block 0 is a valid address, so "none" needs a value outside the range.
        int64_t index0 = -1; // LBA of INDEX 00 (-1: none)
        int64_t index1 = 0;  // LBA of INDEX 01
    };

    // The exported CUE's tracks (addresses in blocks of the BIN file) and the BIN.
    std::vector<ExportedTrack> Export(std::vector<uint8_t>& bin, std::string& cue)
    {
        const std::string base = m_folder.File("export");
        Vdrive("export " + Quote(base));
        bin = ReadAll(base + ".bin");
        std::ifstream in(base + ".cue");
        std::stringstream text;
        text << in.rdbuf();
        cue = text.str();
        std::vector<ExportedTrack> tracks;
        std::istringstream lines(cue);
        for (std::string l; std::getline(lines, l);) {
            std::istringstream words(l);
            std::string keyword;
            int number = 0;
            words >> keyword >> number;
            if (keyword == "TRACK") {
                tracks.emplace_back();
                continue;
            }
            int minutes = 0;
            int seconds = 0;
            int frames = 0;
            char colon = 0;
            if (keyword != "INDEX" || tracks.empty() ||
                !(words >> minutes >> colon >> seconds >> colon >> frames)) {
                continue;
            }
            const int64_t lba = (int64_t(minutes) * 60 + seconds) * 75 + frames;
            if (number == 0) {
                tracks.back().index0 = lba;
            } else if (number == 1) {
                tracks.back().index1 = lba;
            }
        }
        return tracks;
    }

    // Every track's sound in the BIN equals its WAVE's samples padded to whole frames, and
    // libcdio's cd-info and image driver see the tracks where the CUE puts them. Tracks with no
    // pause between them are one gapless stream: their samples follow each other with nothing
    // between, each track starting at the frame edge nearest to its first sample.
    void CheckDisc(const std::vector<int64_t>& expectedPregaps)
    {
        std::vector<uint8_t> bin;
        std::string cue;
        const std::vector<ExportedTrack> tracks = Export(bin, cue);
        ASSERT_EQ(tracks.size(), m_samples.size()) << cue;
        const bool gapless =
            tracks.size() > 1 && std::all_of(expectedPregaps.begin(), expectedPregaps.end(),
                                             [](int64_t pregap) { return pregap == 0; });
        if (gapless) {
            std::vector<uint8_t> stream;
            for (size_t i = 0; i < m_samples.size(); ++i) {
                SCOPED_TRACE("track " + std::to_string(i + 1) + "\n" + cue);
                EXPECT_EQ(tracks[i].index0, -1);
                EXPECT_EQ(tracks[i].index1, int64_t(stream.size() + 1176) / 2352);
                // Whole stereo samples, so that the channels of the next track stay in place.
                const size_t whole = i + 1 < m_samples.size() ? m_samples[i].size() / 4 * 4
                                                              : m_samples[i].size();
                stream.insert(stream.end(), m_samples[i].begin(), m_samples[i].begin() + long(whole));
            }
            stream.resize((stream.size() + 2351) / 2352 * 2352, 0);
            const size_t start = static_cast<size_t>(tracks[0].index1) * 2352;
            ASSERT_EQ(bin.size() - start, stream.size()) << cue;
            EXPECT_TRUE(std::equal(stream.begin(), stream.end(), bin.begin() + long(start)))
                << "the joined samples differ";
        }
        for (size_t i = 0; i < tracks.size() && !gapless; ++i) {
            SCOPED_TRACE("track " + std::to_string(i + 1) + "\n" + cue);
            const int64_t pregap = tracks[i].index0 < 0 ? 0 : tracks[i].index1 - tracks[i].index0;
            EXPECT_EQ(pregap, expectedPregaps[i]);
            // Whole frames, and four seconds at least: a shorter track is padded with silence.
            std::vector<uint8_t> expected = m_samples[i];
            expected.resize(std::max<size_t>((expected.size() + 2351) / 2352, 300) * 2352, 0);
            const size_t start = static_cast<size_t>(tracks[i].index1) * 2352;
            ASSERT_LE(start + expected.size(), bin.size());
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bin.begin() + long(start)))
                << "the samples differ";
            const size_t end =
                i + 1 < tracks.size()
                    ? static_cast<size_t>(tracks[i + 1].index0 >= 0 ? tracks[i + 1].index0
                                                                    : tracks[i + 1].index1) *
                          2352
                    : bin.size();
            EXPECT_EQ(end - start, expected.size()) << "the track is longer than its samples";
        }

        // cd-info's track list: one line per track with the start LSN, and the lead-out.
        std::string info;
        ASSERT_EQ(RunCommand("cd-info --no-device-info --no-disc-mode --cue-file " +
                                 Quote(m_folder.File("export.cue")),
                             &info),
                  0)
            << info;
        for (size_t i = 0; i < tracks.size(); ++i) {
            char expectedLine[64];
            std::snprintf(expectedLine, sizeof expectedLine, "%3zu: ", i + 1);
            const auto at = info.find(expectedLine);
            ASSERT_NE(at, std::string::npos) << info;
            const std::string row = info.substr(at, info.find('\n', at) - at);
            char lsn[16];
            std::snprintf(lsn, sizeof lsn, " %06lld ", static_cast<long long>(tracks[i].index1));
            EXPECT_NE(row.find(lsn), std::string::npos) << row;
            EXPECT_NE(row.find("audio"), std::string::npos) << row;
        }
        CdIo_t* image = cdio_open(m_folder.File("export.cue").c_str(), DRIVER_BINCUE);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(cdio_get_num_tracks(image), tracks.size());
        for (size_t i = 0; i < tracks.size(); ++i) {
            const auto track = static_cast<track_t>(i + 1);
            EXPECT_EQ(cdio_get_track_lsn(image, track), tracks[i].index1);
            EXPECT_EQ(cdio_get_track_format(image, track), TRACK_FORMAT_AUDIO);
        }
        cdio_destroy(image);
    }

    // The closing steps ran: the write parameters page is a plain track-at-once page again
    // (restored after the recording) and the drive is ready.
    static void ExpectDriveLeftUsable(TCueBurner& burner)
    {
        alignas(16) std::array<uint8_t, 512> page{};
        ASSERT_TRUE(burner.ModeSense10(0x05, false, page.data(), page.size()));
        // The answer starts with an 8-byte header, which an 8-byte block descriptor may follow, so
        // the page begins at 16 or at 8. The low six bits of its first byte are the page code, and
        // finding 5 at byte 16 means the descriptor is there.
        const size_t offset = (page[16] & 0x3F) == 5 ? 16 : 8;
        EXPECT_EQ(page[offset + 2] & 0x0F, 0x01);
        // C4h is the multi-session bits C0h together with track mode 4. The tests that call this
        // do not set FinalizeDisc; with it set, the page test further down expects 04h after a
        // restore.
        EXPECT_EQ(page[offset + 3], 0xC4);
        EXPECT_TRUE(burner.TestUnitReady());
    }

    TempFolder m_folder;
    // m_samples[i] is the sound expected on track i + 1, and m_waves[i] is the file it is recorded
    // from. Tests that record something else replace the entries, so that CheckDisc compares with
    // the right sound.
    std::vector<std::vector<uint8_t>> m_samples;
    std::vector<std::string> m_waves;
};

// One way of recording and what the export must show for it. The name becomes part of the test
// name, for which GoogleTest allows only letters and digits here. exportedPregaps has one entry
// per track and can differ from the pregap asked for.
struct BurnCase
{
    const char* name;
    TWriteMethod method;
    uint32_t pregapFrames;
    std::vector<int64_t> exportedPregaps;
};

void PrintTo(const BurnCase& c, std::ostream* out)
{
    *out << c.name;
}

class AudioBurnLayouts : public AudioBurn, public ::testing::WithParamInterface<BurnCase>
{
};

TEST_P(AudioBurnLayouts, RecordsEveryTrackByteForByte)
{
    const BurnCase& c = GetParam();
    TCueBurner burner;
    Open(burner);
    burner.WriteMethod = c.method;
    burner.FinalizeDisc = true;
    std::vector<std::string> debug;
    burner.OnDebugMessage = [&](const std::string& text, uint8_t) { debug.push_back(text); };
    Layout(burner, c.pregapFrames);
    EXPECT_EQ(Record(burner), "");
    // A recording without an error text must also have written everything, so a silent early end
    // is caught.
    EXPECT_EQ(burner.WrittenBytes(), burner.TotalBytes());
    // This debug text stands for the sent cue sheet. It has to appear in the disc-at-once cases
    // and stay away for track at once.
    const bool cueSheetSent =
        std::find(debug.begin(), debug.end(), ">>> BURN PROCESS STARTED") != debug.end();
    EXPECT_EQ(cueSheetSent, c.method != TWriteMethod::wmTAO);
    // The drive writes the pause of a track-at-once track itself: always two seconds.
    CheckDisc(c.exportedPregaps);
}

// Disc at once exports the pregap asked for on every track, the first included. With track at once
// the export shows no pause before the first track and 150 frames before the others.
INSTANTIATE_TEST_SUITE_P(
    AudioBurn, AudioBurnLayouts,
    ::testing::Values(
        BurnCase{"DiscAtOnceTwoSecondPauses", TWriteMethod::wmDAO, 150, {150, 150, 150}},
        BurnCase{"DiscAtOnceNoPauses", TWriteMethod::wmDAO, 0, {0, 0, 0}},
        BurnCase{"TrackAtOnce", TWriteMethod::wmTAO, 150, {0, 150, 150}}),
    [](const ::testing::TestParamInfo<BurnCase>& info) { return std::string(info.param.name); });

TEST_F(AudioBurn, CdTextTitleAndPerformerReachTheCue)
{
    TCueBurner burner;
    Open(burner);
    ASSERT_TRUE(burner.SupportsCdTextInSessionAtOnce()) << "the virtual recorder records R-W";
    burner.WriteMethod = TWriteMethod::wmDAO;
    burner.CDTitle = "Three Tones";
    burner.CDPerformer = "Quillmere Test Orchestra";
    Layout(burner, 150);
    EXPECT_EQ(Record(burner), "");
    std::vector<uint8_t> bin;
    std::string cue;
    Export(bin, cue);
    EXPECT_NE(cue.find("TITLE \"Three Tones\""), std::string::npos) << cue;
    EXPECT_NE(cue.find("PERFORMER \"Quillmere Test Orchestra\""), std::string::npos) << cue;
    CheckDisc({150, 150, 150});
}

TEST_F(AudioBurn, WriteErrorMidDiscIsReportedAndTheDriveClosed)
{
    TCueBurner burner;
    Open(burner);
    burner.WriteMethod = TWriteMethod::wmDAO;
    Layout(burner, 150);
    // The fault is set before the recording starts and strikes at a later write, so part of the
    // disc is already written when it comes. Sense key 3 is the one reported as MEDIUM ERROR.
    Vdrive("fault write:12=3/0C/00");
    const std::string error = Record(burner);
    // Searching backwards from position 0 finds the text only at the very start, so this checks
    // the prefix. The rest of the message may vary.
    EXPECT_EQ(error.rfind("WRITER ERROR [", 0), 0u) << error;
    EXPECT_NE(error.find("MEDIUM ERROR"), std::string::npos) << error;
    EXPECT_LT(burner.WrittenBytes(), burner.TotalBytes());
    ExpectDriveLeftUsable(burner);
}

TEST_F(AudioBurn, BusyDriveRecovers)
{
    TCueBurner burner;
    Open(burner);
    burner.WriteMethod = TWriteMethod::wmDAO;
    Layout(burner, 150);
    Vdrive("fault buffer-full:15");
    EXPECT_EQ(Record(burner,
                     [&] {
                         // BUSY status on the next commands, once the writing is under way.
                         while (burner.WrittenBytes() == 0 && burner.Recording()) {
                             // The loop also ends when the recording stops before a byte is
                             // written; otherwise an early failure would hang the test.
                             std::this_thread::sleep_for(1ms);
                         }
                         Vdrive("fault busy:10");
                     }),
              "");
    // Commands that were repeated must not leave a gap or a doubled block, which the comparison of
    // the samples would show.
    CheckDisc({150, 150, 150});
}

TEST_F(AudioBurn, AbortDuringWritingStillClosesTheDrive)
{
    TCueBurner burner;
    Open(burner);
    burner.WriteMethod = TWriteMethod::wmDAO;
    Layout(burner, 150);
    // Keep the drive slow enough to be caught writing.
    Vdrive("fault buffer-full:40");
    // The abort waits for the first written bytes, so that it hits the writing itself and not the
    // preparation. The end is then reported through the same callback as any other.
    const std::string error = Record(burner, [&] {
        while (burner.WrittenBytes() == 0 && burner.Recording()) {
            std::this_thread::sleep_for(1ms);
        }
        burner.AbortWrite();
    });
    EXPECT_EQ(error, "OPERATION ABORTED BY USER");
    EXPECT_LT(burner.WrittenBytes(), burner.TotalBytes());
    ExpectDriveLeftUsable(burner);
}

TEST_F(AudioBurn, SourceRemovedBeforeTheReadAheadReachesIt)
{
    // A long second track keeps the smallest read-ahead (2 MiB) busy before the third file.
    m_samples[1] = ToneSamples(523.25, 1500);
    // The longer wave has to be on disk before Layout adds the file, and m_samples is changed
    // along with it so that both still agree.
    WriteFile(m_waves[1], WaveBytes(m_samples[1]));
    TCueBurner burner;
    Open(burner);
    burner.WriteMethod = TWriteMethod::wmDAO;
    // This cache holds about 891 frames of 2,352 bytes. Once it is full, reading can go on only as
    // fast as the slowed drive takes the data.
    burner.SetCacheSize(2097152);
    Layout(burner, 150);
    Vdrive("fault buffer-full:60"); // slows the writer down for six seconds
    const std::string gone = m_waves[2];
    // The file is removed only after BurnCD has accepted the layout, so the error has to come from
    // opening it during the recording.
    const std::string error = Record(burner, [&] { std::filesystem::remove(gone); });
    EXPECT_EQ(error, "CAN'T OPEN FILE \"" + gone + "\" OR FILE IS IN USES BY OTHER SOFTWARE");
}

TEST_F(AudioBurn, FirstSourceGoneRefusesTheStartWithoutAnEndEvent)
{
    TCueBurner burner;
    Open(burner);
    burner.WriteMethod = TWriteMethod::wmDAO;
    Layout(burner, 150);
    std::filesystem::remove(m_waves[0]);
    EXPECT_EQ(Record(burner), "BurnCD refused: CAN'T OPEN FILE \"" + m_waves[0] +
                                  "\" OR FILE IS IN USES BY OTHER SOFTWARE");
    EXPECT_FALSE(burner.Recording());
}

TEST_F(AudioBurn, RefusesAClosedDisc)
{
    TCueBurner burner;
    Open(burner);
    burner.WriteMethod = TWriteMethod::wmDAO;
    Layout(burner, 0);
    ASSERT_EQ(Record(burner), "");
    // The debug callback is set after the first recording, so the list holds only the messages of
    // the refused one.
    std::vector<std::string> debug;
    burner.OnDebugMessage = [&](const std::string& text, uint8_t) { debug.push_back(text); };
    EXPECT_FALSE(burner.BurnCD());
    EXPECT_EQ(debug, std::vector<std::string>{">>> DISC IS NOT WRITABLE"});
}

} // namespace
} // namespace quillmere::audio

namespace quillmere::audio {
namespace {

// Names the library of the virtual recorder, so the command uses the same drive as the tests that
// open it directly. The arguments are added as they are, and file names must already be quoted.
std::string AudioCommand(const std::string& arguments)
{
    return Quote(kCli) + " audio --external-first --aspi-library " + Quote(kLibrary) + " " +
           arguments;
}

TEST_F(AudioBurn, CommandLineRecordsWithCdText)
{
    std::string output;
    ASSERT_EQ(RunCommand(AudioCommand("--tao --finalize " + Quote(m_waves[0]) + " " +
                                      Quote(m_waves[1]) + " " + Quote(m_waves[2])),
                         &output),
              0)
        << output;
    EXPECT_NE(output.find("audio CD recorded: 3 tracks"), std::string::npos) << output;
    // The track-at-once recording gives the same pregaps as the TrackAtOnce case above: none
    // exported for the first track, two seconds for the others.
    CheckDisc({0, 150, 150});

    // The first disc was finalized, so the second recording needs a fresh medium.
    Vdrive("insert cd-rw");
    ASSERT_EQ(RunCommand(AudioCommand("--pause-ms 0 --title 'Three Tones' --performer Quillmere " +
                                      Quote(m_waves[0]) + " " + Quote(m_waves[1]) + " " +
                                      Quote(m_waves[2])),
                         &output),
              0)
        << output;
    std::vector<uint8_t> bin;
    std::string cue;
    Export(bin, cue);
    EXPECT_NE(cue.find("TITLE \"Three Tones\""), std::string::npos) << cue;
    CheckDisc({0, 0, 0});
}

TEST_F(AudioBurn, CommandLineConvertsAWaveThatIsNotCdAudio)
{
    // 16-bit mono at 44,100 Hz: each sample goes to both channels as it is.
    const std::vector<uint8_t> mono = ToneSamples(440.0, 20, 6);
    const std::string source = m_folder.File("mono tone.wav");
    WriteFile(source, WaveBytes(mono, [] {
                  testing::WaveSpec spec;
                  spec.channels = 1;
                  return spec;
              }()));
    std::vector<uint8_t> stereo;
    for (size_t i = 0; i + 1 < mono.size(); i += 2)
        stereo.insert(stereo.end(), {mono[i], mono[i + 1], mono[i], mono[i + 1]});
    m_samples = {stereo};

    std::string output;
    ASSERT_EQ(RunCommand(AudioCommand("--pause-ms 0 " + Quote(source)), &output), 0) << output;
    EXPECT_NE(output.find("converting"), std::string::npos) << output;
    CheckDisc({0});

    // A WAVE extensible file with A-law in its sub-format is decoded into a CD-format track.
    const std::string alaw = m_folder.File("alaw.wav");
    WriteFile(alaw, WaveBytes(std::vector<uint8_t>(400 * 588 * 2, 0xD5), [] {
                  testing::WaveSpec spec;
                  spec.formatTag = 0xFFFE;
                  spec.subFormat = 6;
                  spec.bitsPerSample = 8;
                  return spec;
              }()));
    Vdrive("insert cd-r");
    ASSERT_EQ(RunCommand(AudioCommand("--pause-ms 0 " + Quote(alaw)), &output), 0) << output;
    EXPECT_NE(output.find("converting"), std::string::npos) << output;
    EXPECT_NE(Vdrive("status").find("size 400 blocks"), std::string::npos);
}

TEST_F(AudioBurn, CommandLineNormalizesEachTrackToOneLevel)
{
    // The same tone 20 dB apart, as CD-format WAVE files: normalising converts them too.
    std::vector<uint8_t> quiet = ToneSamples(1000.0, 300);
    for (size_t i = 0; i + 1 < quiet.size(); i += 2) {
        const auto value = int16_t(uint16_t(quiet[i] | (quiet[i + 1] << 8))) / 10;
        quiet[i] = uint8_t(uint16_t(value) & 0xFF);
        quiet[i + 1] = uint8_t(uint16_t(value) >> 8);
    }
    const std::string quietWave = m_folder.File("quiet.wav");
    const std::string loudWave = m_folder.File("loud.wav");
    WriteFile(quietWave, WaveBytes(quiet));
    WriteFile(loudWave, WaveBytes(ToneSamples(1000.0, 300)));

    std::string output;
    EXPECT_NE(RunCommand(AudioCommand("--normalize loud " + Quote(loudWave)), &output), 0);
    EXPECT_NE(output.find("--normalize needs album, track or off"), std::string::npos) << output;

    ASSERT_EQ(RunCommand(AudioCommand("--pause-ms 0 --normalize track " + Quote(quietWave) + " " +
                                      Quote(loudWave)),
                         &output),
              0)
        << output;
    EXPECT_NE(output.find("measuring the loudness of " + quietWave), std::string::npos) << output;
    std::vector<uint8_t> bin;
    std::string cue;
    const auto tracks = Export(bin, cue);
    ASSERT_EQ(tracks.size(), 2u) << cue;
    double levels[2] = {};
    for (size_t t = 0; t < 2; ++t) {
        const size_t start = size_t(tracks[t].index1) * 2352;
        ASSERT_LE(start + 300 * 2352, bin.size());
        double sum = 0;
        for (size_t i = start; i < start + 300 * 2352; i += 2) {
            const double value = int16_t(uint16_t(bin[i] | (bin[i + 1] << 8)));
            sum += value * value;
        }
        levels[t] = 10.0 * std::log10(sum / (300 * 1176));
    }
    EXPECT_NEAR(levels[0], levels[1], 0.2);
}

TEST_F(AudioBurn, CommandLineFailsClearly)
{
    // A WAVE under a name that is not an audio file's is not converted, so it is refused.
    const std::string mono = m_folder.File("mono.pcm");
    WriteFile(mono, WaveBytes(std::vector<uint8_t>(2352 * 100), [] {
                  testing::WaveSpec spec;
                  spec.channels = 1;
                  return spec;
              }()));
    const std::string text = m_folder.File("notes.txt");
    WriteFile(text, {'n', 'o', 't', 'e', 's', '\n'});
    // Eighty-five minutes of silence, sparse on disk: more than an 80-minute CD-R holds.
    const std::string longWave = m_folder.File("long.wav");
    {
        const int64_t bytes = int64_t(85) * 60 * 176400;
        std::vector<uint8_t> header = WaveBytes({});
        header[4] = header[40] = 0; // sizes patched below
        const uint32_t data = static_cast<uint32_t>(bytes);
        for (int i = 0; i < 4; ++i) {
            header[40 + i] = static_cast<uint8_t>(data >> (8 * i));
            header[4 + i] = static_cast<uint8_t>((data + 36) >> (8 * i));
        }
        WriteFile(longWave, header);
        std::filesystem::resize_file(longWave, 44 + bytes);
    }
    struct Case
    {
        const char* medium; // inserted first, or nullptr
        std::string files;
        const char* message;
    };
    const Case cases[] = {
        {nullptr, Quote(mono), "needs 44100 Hz, 16 bits, 2 channels"},
        {nullptr, Quote(m_folder.File("missing.wav")), "no such file"},
        {nullptr, Quote(text), "notes.txt: not an audio file"},
        {nullptr, Quote(longWave), "too little room"},
        {"dvd-r", Quote(m_waves[0]), "the medium is DVD-R; an audio CD needs a writable CD-R"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        if (c.medium) {
            Vdrive(std::string("insert ") + c.medium);
        }
        std::string output;
        EXPECT_EQ(RunCommand(AudioCommand(c.files), &output), 1) << output;
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
    }
    Vdrive("insert cd-r");
    std::string output;
    // A text under an audio name fails in the decoder, whose message names the file once.
    const std::string fakeMp3 = m_folder.File("text.mp3");
    WriteFile(fakeMp3, std::vector<uint8_t>(4096, 'x'));
    EXPECT_EQ(RunCommand(AudioCommand(Quote(fakeMp3)), &output), 1) << output;
    const size_t failure = output.find("quillmere-cli audio: " + fakeMp3 + ": ");
    ASSERT_NE(failure, std::string::npos) << output;
    const std::string line = output.substr(failure, output.find('\n', failure) - failure);
    EXPECT_EQ(line.find(fakeMp3, line.find(fakeMp3) + 1), std::string::npos) << line;
    ASSERT_EQ(RunCommand(AudioCommand(Quote(m_waves[0])), &output), 0) << output;
    EXPECT_EQ(RunCommand(AudioCommand(Quote(m_waves[0])), &output), 1) << output;
    EXPECT_NE(output.find("the CD-R is not writable (it is closed); it is not erasable"),
              std::string::npos)
        << output;
}

} // namespace
} // namespace quillmere::audio

namespace quillmere::audio {
namespace {

TEST_F(AudioBurn, RefusedCueSheetEndsWithoutWriting)
{
    TCueBurner burner;
    Open(burner);
    burner.WriteMethod = TWriteMethod::wmDAO;
    std::vector<std::string> debug;
    burner.OnDebugMessage = [&](const std::string& text, uint8_t) { debug.push_back(text); };
    Layout(burner, 150);
    Vdrive("fault refuse:cue-sheet");
    EXPECT_EQ(Record(burner), "SEND CUE SHEET FAILED");
    // The refusal comes before any sound is sent, so the counter must still be zero and not hold a
    // planned amount.
    EXPECT_EQ(burner.WrittenBytes(), 0);
    EXPECT_NE(std::find(debug.begin(), debug.end(), ">>> BURN PROCESS START FAILED"), debug.end());
    EXPECT_TRUE(burner.IsDiscWritable()) << "nothing was written: the disc is still blank";
}

} // namespace
} // namespace quillmere::audio

namespace quillmere::audio {
namespace {

TEST_F(AudioBurn, WriteParametersPageForEachRecordingKind)
{
    struct Case
    {
        const char* name;
        TWriteMethod method;
        bool test;
        bool multiSession;
        bool audio;
        // The bits of byte 2 add up: a session-at-once test write is 40h + 10h + 02h = 52h, plain
        // track at once 40h + 01h = 41h. In the last case multi-session is not asked for, yet byte
        // 3 is C0h, because a track-at-once test write sets those bits as well.
        uint8_t byte2, byte3, byte4, byte8;
    };
    // Byte 2: BUFE 40h (the recorder is underrun-free), test write 10h, write type; byte 3:
    // multi-session bits 7-6 and track mode; byte 4: data block type; byte 8: session format.
    const Case cases[] = {
        {"session at once", TWriteMethod::wmDAO, false, false, false, 0x42, 0x04, 0x00, 0x20},
        {"session at once, audio", TWriteMethod::wmDAO, false, false, true, 0x42, 0x04, 0x00, 0x00},
        {"session at once, test write", TWriteMethod::wmDAO, true, false, false, 0x52, 0x04, 0x00,
         0x20},
        {"track at once, audio", TWriteMethod::wmTAO, false, false, true, 0x41, 0x00, 0x00, 0x00},
        {"track at once, audio, open", TWriteMethod::wmTAO, false, true, true, 0x41, 0xC0, 0x00,
         0x00},
        {"track at once, data", TWriteMethod::wmTAO, false, false, false, 0x41, 0x04, 0x0D, 0x20},
        {"track at once, test write keeps the bits", TWriteMethod::wmTAO, true, false, true, 0x51,
         0xC0, 0x00, 0x00},
    };
    TCueBurner burner;
    Open(burner);
    // All expected values of byte 2 contain 40h, which holds only for a drive with this
    // capability. Checking it first gives a clear reason if the recorder lacks it.
    ASSERT_TRUE(burner.Capabilities() & capability::kUnderrunFree);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The write method and the test flag are not arguments of the call below but settings of
        // the burner, so they must be set before it.
        burner.WriteMethod = c.method;
        burner.TestWrite = c.test;
        // The value 20h passed here turns up in byte 8 only in the data cases. The audio cases
        // expect 0 there.
        ASSERT_TRUE(burner.SetAudioWriteParameters(true, c.multiSession, 0x20, c.audio))
            << burner.LastErrorText();
        alignas(16) std::array<uint8_t, 512> answer{};
        ASSERT_TRUE(burner.ModeSense10(0x05, false, answer.data(), answer.size()));
        // The page starts at 16 or 8, depending on whether a block descriptor comes before it, as
        // in ExpectDriveLeftUsable.
        const uint8_t* page = answer.data() + ((answer[16] & 0x3F) == 5 ? 16 : 8);
        EXPECT_EQ(page[2], c.byte2);
        EXPECT_EQ(page[3], c.byte3);
        EXPECT_EQ(page[4], c.byte4);
        EXPECT_EQ(page[8], c.byte8);
        // The pause length is stored with the high byte first: 00h 96h is 150 frames, or two
        // seconds.
        EXPECT_EQ(page[14] << 8 | page[15], 150) << "audio pause length";
    }
    // FinalizeDisc has to be set before the restore, since it decides the multi-session bits: byte
    // 3 is then 04h.
    burner.FinalizeDisc = true;
    ASSERT_TRUE(burner.RestoreWriteParameters(dtCdR));
    alignas(16) std::array<uint8_t, 512> answer{};
    ASSERT_TRUE(burner.ModeSense10(0x05, false, answer.data(), answer.size()));
    const uint8_t* page = answer.data() + ((answer[16] & 0x3F) == 5 ? 16 : 8);
    // The last case left 51h here. After the restore the test-write bit and the 40h bit must both
    // be gone, leaving the plain track-at-once type.
    EXPECT_EQ(page[2], 0x01);
    EXPECT_EQ(page[3], 0x04);
    EXPECT_EQ(page[4], 0x08);
}

} // namespace
} // namespace quillmere::audio

namespace quillmere::audio {
namespace {

// MMC-5 7.5.4: bytes 16-31 the catalog number (MCVAL, N1-N13 in ASCII), bytes 32-47 the ISRC
// (TCVAL, I1-I12 in ASCII); only a track-at-once audio page carries them.
TEST_F(AudioBurn, WriteParametersPageCarriesTheCatalogNumberAndTheTracksIsrc)
{
    struct Case
    {
        const char* name;
        TWriteMethod method;
        bool audio;
        size_t isrcTrack;
        const char* catalog; // nullptr: MCVAL clear
        const char* isrc;    // nullptr: TCVAL clear
    };
    const Case cases[] = {
        {"track at once, track 1", TWriteMethod::wmTAO, true, 1, "4006381333931", "DEA123400001"},
        {"track at once, a track without ISRC", TWriteMethod::wmTAO, true, 2, "4006381333931",
         nullptr},
        {"track at once, closing", TWriteMethod::wmTAO, true, 0, "4006381333931", nullptr},
        {"track at once, data", TWriteMethod::wmTAO, false, 1, nullptr, nullptr},
        {"session at once (the cue sheet carries them)", TWriteMethod::wmDAO, true, 1, nullptr,
         nullptr},
    };
    TCueBurner burner;
    Open(burner);
    burner.CDCatalog = "4006381333931";
    Layout(burner, 150, {"DEA123400001"});
    burner.BuildCueSheet();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        burner.WriteMethod = c.method;
        ASSERT_TRUE(burner.SetAudioWriteParameters(true, false, 0x20, c.audio, c.isrcTrack))
            << burner.LastErrorText();
        alignas(16) std::array<uint8_t, 512> answer{};
        ASSERT_TRUE(burner.ModeSense10(0x05, false, answer.data(), answer.size()));
        const uint8_t* page = answer.data() + ((answer[16] & 0x3F) == 5 ? 16 : 8);
        EXPECT_EQ(page[16], c.catalog ? 0x80 : 0x00);
        EXPECT_EQ(std::string(page + 17, page + 30),
                  c.catalog ? std::string(c.catalog) : std::string(13, '\0'));
        EXPECT_EQ(page[32], c.isrc ? 0x80 : 0x00);
        EXPECT_EQ(std::string(page + 33, page + 45),
                  c.isrc ? std::string(c.isrc) : std::string(12, '\0'));
    }
}

TEST_F(AudioBurn, TrackAtOnceWithoutFinalizingLeavesTheDiscOpenForMore)
{
    TCueBurner burner;
    Open(burner);
    burner.WriteMethod = TWriteMethod::wmTAO;
    burner.FinalizeDisc = false;
    // The originals are kept because the members are cut down to one track for the first
    // recording, and the second tone is needed later.
    const std::vector<std::string> waves = m_waves;
    const std::vector<std::vector<uint8_t>> samples = m_samples;
    m_waves = {waves[0]};
    m_samples = {samples[0]};
    Layout(burner, 150);
    ASSERT_EQ(Record(burner), "");
    EXPECT_TRUE(burner.IsDiscWritable()) << "the disc is appendable";
    CheckDisc({0});

    // The next recording starts at the next writable address, in a session of its own.
    m_waves = {waves[1]};
    // The same burner is used again, and Layout first removes the track already recorded.
    // Otherwise it would go onto the disc a second time.
    Layout(burner, 150);
    burner.FinalizeDisc = true;
    ASSERT_EQ(Record(burner), "");
    // This time FinalizeDisc is set, so the disc that was open after the first recording must now
    // be closed.
    EXPECT_FALSE(burner.IsDiscWritable());
    std::vector<uint8_t> bin;
    std::string cue;
    const auto tracks = Export(bin, cue);
    ASSERT_EQ(tracks.size(), 2u) << cue;
    // The export holds the tracks of both recordings, so the second tone is looked up at index 1.
    // Its samples are compared at their real length, without the padding to whole frames.
    const size_t start = static_cast<size_t>(tracks[1].index1) * 2352;
    ASSERT_LE(start + samples[1].size(), bin.size());
    EXPECT_TRUE(std::equal(samples[1].begin(), samples[1].end(), bin.begin() + long(start)));
}

} // namespace
} // namespace quillmere::audio

namespace quillmere::audio {
namespace {

// READ SUB-CHANNEL (MMC-5 6.28) of the disc: the catalog number (format 02h) or a track's ISRC
// (format 03h), empty when the drive reports the code as not valid.
std::string SubChannelCode(TCueBurner& burner, uint8_t format, uint8_t track = 0)
{
    drive::Cdb cdb;
    cdb.length = 10;
    cdb.bytes = {0x42, 0x00, 0x40, format, 0x00, 0x00, track, 0x00, 24};
    alignas(16) std::array<uint8_t, 24> answer{};
    EXPECT_TRUE(burner.Command(cdb, 0x08, answer.data(), answer.size(), 10000))
        << burner.LastErrorText();
    if (!(answer[8] & 0x80)) {
        return {};
    }
    return std::string(answer.begin() + 9, answer.begin() + (format == 2 ? 22 : 21));
}

// Track at once, the catalog number and each track's ISRC go to the drive in the write
// parameters page before the track's first WRITE; a track without one gets none, not the ISRC
// of the track before it, and nothing stays in the page after the recording.
TEST_F(AudioBurn, TrackAtOnceWritesTheCatalogNumberAndEachTracksIsrc)
{
    TCueBurner burner;
    Open(burner);
    burner.WriteMethod = TWriteMethod::wmTAO;
    burner.FinalizeDisc = true;
    burner.CDCatalog = "4006381333931";
    const std::vector<std::string> isrcs{"DEA123400001", "", "GBAYE0601498"};
    Layout(burner, 150, isrcs);
    ASSERT_EQ(Record(burner), "");

    EXPECT_EQ(SubChannelCode(burner, 2), "4006381333931");
    for (uint8_t track = 1; track <= 3; ++track) {
        EXPECT_EQ(SubChannelCode(burner, 3, track), isrcs[track - 1]) << "track " << int(track);
    }
    alignas(16) std::array<uint8_t, 512> answer{};
    ASSERT_TRUE(burner.ModeSense10(0x05, false, answer.data(), answer.size()));
    const uint8_t* page = answer.data() + ((answer[16] & 0x3F) == 5 ? 16 : 8);
    EXPECT_FALSE(page[16] & 0x80) << "MCVAL left set";
    EXPECT_FALSE(page[32] & 0x80) << "TCVAL left set";

    // The Q sub-channel as readers of the disc see it (the exported BIN/CUE, read by libcdio).
    std::vector<uint8_t> bin;
    std::string cue;
    ASSERT_EQ(Export(bin, cue).size(), 3u) << cue;
    EXPECT_NE(CdInfo(m_folder.File("export.cue")).find("Media Catalog Number (MCN): 4006381333931"),
              std::string::npos);
    CdIo_t* image = cdio_open(m_folder.File("export.cue").c_str(), DRIVER_BINCUE);
    ASSERT_NE(image, nullptr);
    for (track_t track = 1; track <= 3; ++track) {
        char* isrc = cdio_get_track_isrc(image, track);
        EXPECT_EQ(std::string(isrc ? isrc : ""), isrcs[track - 1]) << "track " << int(track);
        cdio_free(isrc);
    }
    cdio_destroy(image);
}

TEST_F(AudioBurn, CommandLineRefusesEmptySourcesAndPadsShortOnes)
{
    const std::string zero = m_folder.File("zero.wav");
    WriteFile(zero, WaveBytes({}));
    std::string output;
    EXPECT_EQ(RunCommand(AudioCommand(Quote(m_waves[0]) + " " + Quote(zero) + " " +
                                      Quote(m_waves[1])),
                         &output),
              1)
        << output;
    EXPECT_NE(output.find(zero + ": holds no sound"), std::string::npos) << output;
    EXPECT_NE(Vdrive("status").find("disc status: blank"), std::string::npos)
        << "nothing was recorded";

    // 100 samples: a track of four seconds, the sound and then silence.
    const std::string tiny = m_folder.File("tiny.wav");
    m_samples = {ToneSamples(440.0, 0, 400)};
    WriteFile(tiny, WaveBytes(m_samples[0]));
    ASSERT_EQ(RunCommand(AudioCommand("--pause-ms 0 " + Quote(tiny)), &output), 0) << output;
    EXPECT_NE(output.find(tiny + " plays 0.002 s, less than the 4 s a CD track needs: padded with "
                                 "silence to 4 s"),
              std::string::npos)
        << output;
    CheckDisc({0});
}

TEST_F(AudioBurn, CommandLineNumbersTracksAcrossTrackAtOnceRuns)
{
    std::string many;
    for (int i = 0; i < 98; ++i) {
        many += " " + Quote(m_waves[0]);
    }
    std::string output;
    ASSERT_EQ(RunCommand(AudioCommand("--tao" + many), &output), 0) << output;
    // Two more would be tracks 99 and 100: refused before anything is written.
    EXPECT_EQ(RunCommand(AudioCommand("--tao " + Quote(m_waves[1]) + " " + Quote(m_waves[2])),
                         &output),
              1)
        << output;
    EXPECT_NE(output.find("the disc holds 98 tracks already, 2 more would make 100; an audio CD "
                          "numbers at most 99 tracks"),
              std::string::npos)
        << output;
    // Disc-at-once cannot add to an open disc: said before the drive refuses the cue sheet.
    EXPECT_EQ(RunCommand(AudioCommand(Quote(m_waves[1])), &output), 1) << output;
    EXPECT_NE(output.find("disc-at-once needs a blank disc, and this CD-R holds 98 tracks already "
                          "(it is open for more): add tracks with --tao"),
              std::string::npos)
        << output;
    ASSERT_EQ(RunCommand(AudioCommand("--tao --finalize " + Quote(m_waves[1])), &output), 0)
        << output;
    const std::string status = Vdrive("status");
    EXPECT_NE(status.find("track 99: "), std::string::npos) << status;
    EXPECT_EQ(status.find("state file"), std::string::npos) << status;
}

TEST_F(AudioBurn, CommandLineWaitsOutAnAttentionAndAShortBusyAtTheStart)
{
    for (const char* fault : {"medium-change", "busy:4"}) {
        SCOPED_TRACE(fault);
        Vdrive("insert cd-r");
        Vdrive(std::string("fault ") + fault);
        std::string output;
        EXPECT_EQ(RunCommand(AudioCommand("--pause-ms 0 " + Quote(m_waves[0])), &output), 0)
            << output;
    }
}

std::string ReadText(const std::string& path)
{
    const std::vector<uint8_t> bytes = ReadAll(path);
    return std::string(bytes.begin(), bytes.end());
}

std::vector<uint8_t> TextBytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A CD-format WAVE of the given frames of silence, sparse on disk.
void WriteSilentWave(const std::string& path, int64_t frames)
{
    const int64_t bytes = frames * 2352;
    std::vector<uint8_t> header = WaveBytes({});
    for (int i = 0; i < 4; ++i) {
        header[40 + i] = static_cast<uint8_t>(uint32_t(bytes) >> (8 * i));
        header[4 + i] = static_cast<uint8_t>(uint32_t(bytes + 36) >> (8 * i));
    }
    WriteFile(path, header);
    std::filesystem::resize_file(path, 44 + bytes);
}

TEST_F(AudioBurn, CommandLineRoomCheckIsExactToTheFrame)
{
    // An 80-minute CD-R: the last possible lead-out starts at 359,849.
    struct Case
    {
        const char* options;
        int64_t frames;
        bool fits;
    };
    const Case cases[] = {
        {"--tao", 359800, true},
        {"--tao", 359850, false},
        {"--pause-ms 0", 359849, true},
    };
    const std::string wave = m_folder.File("long.wav");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.options) + " " + std::to_string(c.frames));
        WriteSilentWave(wave, c.frames);
        // A recording that starts ends at its first write: the room check has passed.
        Vdrive("fault write:1=3/0C/00");
        std::string output;
        EXPECT_EQ(RunCommand(AudioCommand(std::string(c.options) + " --test " + Quote(wave)),
                             &output),
                  1);
        EXPECT_EQ(output.find("too little room") == std::string::npos, c.fits) << output;
        EXPECT_EQ(output.find("WRITER ERROR") != std::string::npos, c.fits) << output;
        Vdrive("insert cd-r");
    }
}

// Runs the audio command in the background with TMPDIR set, and sends it a signal once it says
// it is recording (and `delay` more seconds have passed); its exit status (128 + signal when
// the signal killed it).
int RecordAndSignal(const std::string& arguments, const std::string& tmpdir, const std::string& log,
                    const char* signal, const char* delay = "0")
{
    const std::string script = "TMPDIR=" + Quote(tmpdir) + " " + AudioCommand(arguments) + " 2>" +
                               Quote(log) + " & pid=$!; i=0; while ! grep -q '^recording' " +
                               Quote(log) + " && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done;" +
                               " sleep " + delay + "; kill -" + signal +
                               " $pid; wait $pid; exit $?";
    return RunCommand("sh -c " + Quote(script));
}

std::vector<std::string> ScratchFolders(const std::string& tmpdir)
{
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(tmpdir)) {
        if (entry.path().filename().string().rfind("quillmere-audio-cd-", 0) == 0)
            found.push_back(entry.path().filename().string());
    }
    return found;
}

TEST_F(AudioBurn, CommandLineCleansUpOnHangUpAndAfterEarlierRuns)
{
    // A mono WAVE is converted into the temporary folder first.
    const std::string mono = m_folder.File("mono.wav");
    WriteFile(mono, WaveBytes(ToneSamples(440.0, 400), [] {
                  testing::WaveSpec spec;
                  spec.channels = 1;
                  return spec;
              }()));
    const std::string tmpdir = m_folder.File("tmp");
    std::filesystem::create_directory(tmpdir);
    for (const char* signal : {"HUP"}) {
        SCOPED_TRACE(signal);
        Vdrive("insert cd-r");
        Vdrive("fault buffer-full:100"); // holds the writer for about ten seconds
        const std::string log = m_folder.File(std::string("log-") + signal);
        EXPECT_EQ(RecordAndSignal(Quote(mono), tmpdir, log, signal), 3)
            << ReadText(log);
        EXPECT_TRUE(ScratchFolders(tmpdir).empty());
    }

    // What a killed run left: its folder is emptied of our files; a file of the user's stays,
    // and so does the folder of a run that is still going.
    const pid_t gone = ::fork();
    if (gone == 0) {
        ::_exit(0);
    }
    ::waitpid(gone, nullptr, 0);
    const std::filesystem::path left = std::filesystem::path(tmpdir) / "quillmere-audio-cd-dead01";
    const std::filesystem::path running = std::filesystem::path(tmpdir) / "quillmere-audio-cd-live01";
    for (const auto& [folder, pid] : {std::pair(left, gone), std::pair(running, ::getpid())}) {
        std::filesystem::create_directory(folder);
        WriteFile(folder / "owner", TextBytes("quillmere-cli-audio " + std::to_string(pid) + "\n"));
        WriteFile(folder / "song.wav", WaveBytes(ToneSamples(440.0, 300)));
    }
    WriteFile(left / "notes.txt", TextBytes("mine\n"));
    Vdrive("insert cd-r");
    std::string output;
    ASSERT_EQ(RunCommand("TMPDIR=" + Quote(tmpdir) + " " + AudioCommand(Quote(m_waves[0])), &output),
              0)
        << output;
    EXPECT_FALSE(std::filesystem::exists(left / "song.wav"));
    EXPECT_TRUE(std::filesystem::exists(left / "notes.txt"));
    EXPECT_TRUE(std::filesystem::exists(running / "song.wav"));
    EXPECT_TRUE(std::filesystem::exists(running / "owner"));
}

// A run killed while it records leaves its session open; disc-at-once, it is cut off before its
// lead-out. The next job closes it before anything else: a track-at-once disc takes the next
// track, a cut-off one is closed for good, and the job says so (or why the drive would not
// close it) instead of failing at its first write.
TEST_F(AudioBurn, CommandLineClosesTheSessionAKilledRunLeftOpen)
{
    const std::string longWave = m_folder.File("long.wav");
    WriteSilentWave(longWave, 75 * 60); // 10 MB, ten seconds at the paced speed
    const std::string tmpdir = m_folder.File("tmp");
    std::filesystem::create_directory(tmpdir);
    struct Case
    {
        const char* name;
        const char* options;
        int refusedCloses;
        int status;
        const char* says;
        size_t tracksAfter;
    };
    const Case cases[] = {
        {"track-at-once", "--tao ", 0, 0, "it was closed now", 2},
        {"disc-at-once", "", 0, 1, "it was closed now, but the disc cannot take another session",
         1},
        {"disc-at-once, close refused", "", 2, 1,
         "the drive could not close it (SESSION FIXATION ERROR)", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vdrive("insert cd-r");
        Vdrive("set pacing=1000");
        const std::string log = m_folder.File("killed.log");
        EXPECT_EQ(RecordAndSignal(c.options + Quote(longWave), tmpdir, log, "KILL", "1.5"),
                  128 + SIGKILL)
            << ReadText(log);
        Vdrive("set pacing=off");
        ASSERT_NE(Vdrive("status").find("last session incomplete"), std::string::npos);
        for (int i = 0; i < c.refusedCloses; ++i)
            Vdrive("fault refuse:close");
        std::string output;
        EXPECT_EQ(RunCommand(AudioCommand("--tao " + Quote(m_waves[0])), &output), c.status)
            << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
        EXPECT_EQ(output.find("WRITER ERROR"), std::string::npos) << output;
        const std::string status = Vdrive("status");
        size_t tracks = 0;
        for (size_t at = status.find(" track "); at != std::string::npos;
             at = status.find(" track ", at + 1))
            ++tracks;
        EXPECT_EQ(tracks, c.tracksAfter) << status;
        Vdrive("fault clear");
    }
}

// Makes a FLAC, MP3 or Ogg file of the samples with ffmpeg, trimmed to [first, end) samples
// when end is not 0, with the given tags.
void Encode(const std::string& wave, const std::string& out, int64_t first = 0, int64_t end = 0,
            const std::string& tags = "")
{
    const std::string trim = end == 0 ? ""
                                      : " -af atrim=start_sample=" + std::to_string(first) +
                                            ":end_sample=" + std::to_string(end);
    std::string output;
    ASSERT_EQ(RunCommand("ffmpeg -v error -y -i " + Quote(wave) + trim + " " + tags + " " +
                             Quote(out),
                         &output),
              0)
        << output;
}

TEST_F(AudioBurn, CommandLineJoinsASplitToneWithoutAChangedSample)
{
    // One continuous tone, cut into three FLAC files at samples that are no frame edge.
    const std::vector<uint8_t> tone = ToneSamples(440.0, 1200);
    const std::string whole = m_folder.File("whole.wav");
    WriteFile(whole, WaveBytes(tone));
    const int64_t cuts[] = {0, 200000, 390001, int64_t(tone.size() / 4)};
    std::string parts;
    for (int i = 0; i < 3; ++i) {
        const std::string part = m_folder.File("part" + std::to_string(i + 1) + ".flac");
        Encode(whole, part, cuts[i], cuts[i + 1]);
        parts += " " + Quote(part);
    }
    std::string output;
    ASSERT_EQ(RunCommand(AudioCommand("--pause-ms 0" + parts), &output), 0) << output;

    std::vector<uint8_t> bin;
    std::string cue;
    const std::vector<ExportedTrack> tracks = Export(bin, cue);
    ASSERT_EQ(tracks.size(), 3u) << cue;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(tracks[i].index0, -1) << cue;
        EXPECT_EQ(tracks[i].index1, (cuts[i] * 4 + 1176) / 2352) << "nearest frame edge\n" << cue;
    }
    std::vector<uint8_t> expected = tone;
    expected.resize((tone.size() + 2351) / 2352 * 2352, 0);
    ASSERT_EQ(bin.size(), expected.size()) << "padding only at the end of the disc";
    EXPECT_TRUE(bin == expected) << "the joined tracks differ from the unsplit tone";
    // The tracks as a reader cuts them at their frames join to the same samples.
    std::vector<uint8_t> joined;
    for (int i = 0; i < 3; ++i) {
        const auto from = bin.begin() + long(tracks[i].index1 * 2352);
        const auto to = i + 1 < 3 ? bin.begin() + long(tracks[i + 1].index1 * 2352) : bin.end();
        joined.insert(joined.end(), from, to);
    }
    EXPECT_TRUE(joined == expected);
}

// One FLAC for the whole album, a hidden track in the pregap of track 1, index points, a
// pause of silence, ISRCs, the catalog number and CD-Text per track, as the CUE sheet says.
TEST_F(AudioBurn, CommandLineRecordsACueSheetAlbum)
{
    const std::vector<uint8_t> album = ToneSamples(330.0, 1500); // 20 s
    const std::string wave = m_folder.File("album.wav");
    WriteFile(wave, WaveBytes(album));
    Encode(wave, m_folder.File("album.flac"));
    const std::string sheet = m_folder.File("album.cue");
    WriteFile(sheet, [] {
        const std::string text = "REM made by hand\r\n"
                                 "CATALOG 0123456789012\r\n"
                                 "PERFORMER \"Quillmere Players\"\r\n"
                                 "TITLE \"Hidden Album\"\r\n"
                                 "FILE \"album.flac\" WAVE\r\n"
                                 "  TRACK 01 AUDIO\r\n"
                                 "    TITLE \"Opening\"\r\n"
                                 "    PERFORMER \"Ensemble One\"\r\n"
                                 "    ISRC QMAAA2700001\r\n"
                                 "    INDEX 00 00:00:00\r\n"
                                 "    INDEX 01 00:05:00\r\n"
                                 "  TRACK 02 AUDIO\r\n"
                                 "    TITLE \"Middle\"\r\n"
                                 "    PERFORMER \"Ensemble Two\"\r\n"
                                 "    ISRC QMAAA2700002\r\n"
                                 "    FLAGS DCP\r\n"
                                 "    INDEX 01 00:10:00\r\n"
                                 "    INDEX 02 00:12:00\r\n"
                                 "  TRACK 03 AUDIO\r\n"
                                 "    TITLE \"Closing\"\r\n"
                                 "    PERFORMER \"Ensemble Three\"\r\n"
                                 "    PREGAP 00:01:00\r\n"
                                 "    INDEX 01 00:15:00\r\n";
        return std::vector<uint8_t>(text.begin(), text.end());
    }());
    std::string output;
    ASSERT_EQ(RunCommand(AudioCommand(Quote(sheet)), &output), 0) << output;

    std::vector<uint8_t> bin;
    std::string cue;
    const std::vector<ExportedTrack> tracks = Export(bin, cue);
    ASSERT_EQ(tracks.size(), 3u) << cue;
    const std::vector<std::pair<int64_t, int64_t>> indexes{{0, 375}, {-1, 750}, {1125, 1200}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(tracks[i].index0, indexes[i].first) << cue;
        EXPECT_EQ(tracks[i].index1, indexes[i].second) << cue;
    }
    EXPECT_NE(cue.find("INDEX 02 00:12:00"), std::string::npos) << cue;
    // The album's sound, with one second of silence before track 3.
    std::vector<uint8_t> expected(album.begin(), album.begin() + 1125 * 2352);
    expected.resize(1200 * 2352, 0);
    expected.insert(expected.end(), album.begin() + 1125 * 2352, album.end());
    ASSERT_EQ(bin.size(), expected.size()) << cue;
    EXPECT_TRUE(bin == expected);

    const std::string info = CdInfo(m_folder.File("export.cue"));
    EXPECT_NE(info.find("Media Catalog Number (MCN): 0123456789012"), std::string::npos) << info;
    // Track 2 is the one with copying permitted (cd-info's "Copy?" column).
    const auto row = info.find("  2: ");
    ASSERT_NE(row, std::string::npos) << info;
    EXPECT_NE(info.substr(row, info.find('\n', row) - row).find(" yes "), std::string::npos)
        << info;
    for (const char* shown : {"Hidden Album",
                              "Quillmere Players", "Opening", "Middle", "Closing", "Ensemble One",
                              "Ensemble Two", "Ensemble Three"}) {
        EXPECT_NE(info.find(shown), std::string::npos) << shown << "\n" << info;
    }
    CdIo_t* image = cdio_open(m_folder.File("export.cue").c_str(), DRIVER_BINCUE);
    ASSERT_NE(image, nullptr);
    const char* isrcs[] = {"QMAAA2700001", "QMAAA2700002", nullptr};
    for (track_t track = 1; track <= 3; ++track) {
        char* isrc = cdio_get_track_isrc(image, track);
        EXPECT_STREQ(isrc, isrcs[track - 1]) << "track " << int(track);
        cdio_free(isrc);
    }
    cdio_destroy(image);
}

TEST_F(AudioBurn, CommandLineTakesCdTextFromTheTags)
{
    const std::string wave = m_folder.File("tags.wav");
    WriteFile(wave, WaveBytes(ToneSamples(523.25, 320)));
    struct Tagged
    {
        const char* file;
        const char* title;
        const char* artist;
    };
    const Tagged sources[] = {{"one.mp3", "Lame Song", "Mp3 Band"},
                              {"two.flac", "Lossless Song", "Flac Band"},
                              {"three.ogg", "Vorbis Song", "Ogg Band"}};
    std::string files;
    for (const Tagged& source : sources) {
        const std::string path = m_folder.File(source.file);
        Encode(wave, path, 0, 0,
               std::string("-metadata title=") + Quote(source.title) + " -metadata artist=" +
                   Quote(source.artist) + " -metadata album='Tagged Album'");
        files += " " + Quote(path);
    }
    std::string output;
    ASSERT_EQ(RunCommand(AudioCommand(files), &output), 0) << output;
    std::vector<uint8_t> bin;
    std::string cue;
    Export(bin, cue);
    EXPECT_NE(cue.find("TITLE \"Tagged Album\""), std::string::npos) << cue;
    for (const Tagged& source : sources) {
        EXPECT_NE(cue.find(std::string("TITLE \"") + source.title + "\""), std::string::npos)
            << cue;
        EXPECT_NE(cue.find(std::string("PERFORMER \"") + source.artist + "\""), std::string::npos)
            << cue;
    }
}

// Track at once: the sources' ISRC tags and --catalog reach the Q sub-channel; the CD-Text of
// the tags cannot, and the user is told so rather than finding a disc without it.
TEST_F(AudioBurn, CommandLineTrackAtOnceTakesIsrcTagsAndSaysCdTextNeedsDiscAtOnce)
{
    const std::string wave = m_folder.File("tags.wav");
    WriteFile(wave, WaveBytes(ToneSamples(523.25, 320)));
    const std::string one = m_folder.File("one.flac");
    const std::string two = m_folder.File("two.flac");
    Encode(wave, one, 0, 0, "-metadata title='First Song' -metadata ISRC=de-a12-34-00001");
    Encode(wave, two, 0, 0, "-metadata title='Second Song' -metadata ISRC=NOT-AN-ISRC");
    std::string output;
    ASSERT_EQ(RunCommand(AudioCommand("--tao --finalize --catalog 4006381333931 " + Quote(one) +
                                      " " + Quote(two)),
                         &output),
              0)
        << output;
    EXPECT_NE(output.find("warning: CD-Text needs disc-at-once"), std::string::npos) << output;
    EXPECT_NE(output.find("the ISRC tag \"NOTANISRC\" of " + two + " is not an ISRC"),
              std::string::npos)
        << output;
    std::vector<uint8_t> bin;
    std::string cue;
    ASSERT_EQ(Export(bin, cue).size(), 2u) << cue;
    EXPECT_NE(cue.find("CATALOG 4006381333931"), std::string::npos) << cue;
    EXPECT_NE(cue.find("ISRC DEA123400001"), std::string::npos) << cue;
    EXPECT_EQ(cue.find("ISRC", cue.find("ISRC DEA123400001") + 4), std::string::npos) << cue;
    EXPECT_EQ(cue.find("First Song"), std::string::npos) << cue;
}

// A raw data sector of the given mode with its sync and header (the address of block lba); the
// rest zero.
std::vector<uint8_t> RawSector(size_t lba, uint8_t mode)
{
    auto bcd = [](int value) { return static_cast<uint8_t>((value / 10) << 4 | (value % 10)); };
    std::vector<uint8_t> sector(2352, 0);
    std::fill(sector.begin() + 1, sector.begin() + 11, 0xFF);
    const int address = static_cast<int>(lba) + 150;
    sector[12] = bcd(address / 4500);
    sector[13] = bcd(address / 75 % 60);
    sector[14] = bcd(address % 75);
    sector[15] = mode;
    return sector;
}

// Raw Mode 1 sectors of an ISO image as a BIN holds them: sync, header with the address, the
// user data (EDC and ECC left zero: the recorder sends the sectors as they are).
std::vector<uint8_t> Mode1Sectors(const std::vector<uint8_t>& iso)
{
    std::vector<uint8_t> out;
    for (size_t lba = 0; lba * 2048 < iso.size(); ++lba) {
        std::vector<uint8_t> sector = RawSector(lba, 0x01);
        std::copy(iso.begin() + long(lba * 2048),
                  iso.begin() + long(std::min(iso.size(), (lba + 1) * 2048)), sector.begin() + 16);
        out.insert(out.end(), sector.begin(), sector.end());
    }
    return out;
}

TEST_F(AudioBurn, BurnImageRecordsAMixedBinCueSectorForSector)
{
    const std::string content = m_folder.File("content");
    std::filesystem::create_directories(content);
    WriteFile(content + "/readme.txt", std::vector<uint8_t>(700000, 'q'));
    std::string output;
    ASSERT_EQ(RunCommand("xorriso -as mkisofs -quiet -V MIXED -o " +
                             Quote(m_folder.File("data.iso")) + " " + Quote(content),
                         &output),
              0)
        << output;
    std::vector<uint8_t> bin = Mode1Sectors(ReadAll(m_folder.File("data.iso")));
    const int64_t dataSectors = int64_t(bin.size() / 2352);
    ASSERT_GE(dataSectors, 300);
    bin.resize(bin.size() + 150 * 2352, 0); // the pause before the first audio track
    for (const auto& tone : {ToneSamples(440.0, 330), ToneSamples(660.0, 320)}) {
        bin.insert(bin.end(), tone.begin(), tone.end());
    }
    WriteFile(m_folder.File("mixed.bin"), bin);
    const std::string sheet = "FILE \"mixed.bin\" BINARY\n"
                              "  TRACK 01 MODE1/2352\n"
                              "    INDEX 01 00:00:00\n"
                              "  TRACK 02 AUDIO\n"
                              "    INDEX 00 " + MsfText(dataSectors) + "\n"
                              "    INDEX 01 " + MsfText(dataSectors + 150) + "\n"
                              "  TRACK 03 AUDIO\n"
                              "    INDEX 01 " + MsfText(dataSectors + 480) + "\n";
    WriteFile(m_folder.File("mixed.cue"), std::vector<uint8_t>(sheet.begin(), sheet.end()));
    ASSERT_EQ(RunCommand(Quote(kCli) + " burn-image --external-first --aspi-library " +
                             Quote(kLibrary) + " " + Quote(m_folder.File("mixed.cue")),
                         &output),
              0)
        << output;

    std::vector<uint8_t> exported;
    std::string cue;
    const std::vector<ExportedTrack> tracks = Export(exported, cue);
    ASSERT_EQ(tracks.size(), 3u) << cue;
    EXPECT_NE(cue.find("TRACK 01 MODE1/2352"), std::string::npos) << cue;
    EXPECT_EQ(tracks[1].index0, dataSectors) << cue;
    EXPECT_EQ(tracks[1].index1, dataSectors + 150) << cue;
    EXPECT_EQ(tracks[2].index1, dataSectors + 480) << cue;
    ASSERT_EQ(exported.size(), bin.size());
    EXPECT_TRUE(exported == bin) << "the export differs from the image";
    const std::string info = CdInfo(m_folder.File("export.cue"));
    EXPECT_NE(info.find("  1: 00:02:00  000000 data"), std::string::npos) << info;

    // The audio command records audio sources; a disc image goes to burn-image.
    ASSERT_EQ(RunCommand(AudioCommand(Quote(m_folder.File("mixed.cue"))), &output), 1);
    EXPECT_NE(output.find("record it with \"quillmere-cli burn-image\""), std::string::npos)
        << output;
}

// Raw CD-ROM XA (Mode 2) sectors as a BIN holds them: sync, header with the address and mode 2,
// the sub-header twice (form 1 data), a pattern as user data; EDC and ECC left zero.
std::vector<uint8_t> Mode2Sectors(size_t count)
{
    std::vector<uint8_t> out;
    for (size_t lba = 0; lba < count; ++lba) {
        std::vector<uint8_t> sector = RawSector(lba, 0x02);
        for (const size_t at : {16, 20}) {
            sector[at + 2] = lba + 1 == count ? 0x89 : 0x08; // data; the last ends the file
        }
        for (size_t i = 24; i < 24 + 2048; ++i) {
            sector[i] = static_cast<uint8_t>(lba * 7 + i);
        }
        out.insert(out.end(), sector.begin(), sector.end());
    }
    return out;
}

// A Mode 2 data track and an audio track: the sectors reach the disc as the image holds them,
// and the export names the track MODE2/2352. A type the recorder cannot write is refused by
// its line.
TEST_F(AudioBurn, BurnImageRecordsAModeTwoTrackAsTheImageHoldsIt)
{
    std::vector<uint8_t> bin = Mode2Sectors(300);
    bin.resize(bin.size() + 150 * 2352, 0);
    const std::vector<uint8_t> tone = ToneSamples(440.0, 320);
    bin.insert(bin.end(), tone.begin(), tone.end());
    WriteFile(m_folder.File("xa.bin"), bin);
    const std::string sheet = "FILE \"xa.bin\" BINARY\n"
                              "  TRACK 01 MODE2/2352\n"
                              "    INDEX 01 00:00:00\n"
                              "  TRACK 02 AUDIO\n"
                              "    INDEX 00 00:04:00\n"
                              "    INDEX 01 00:06:00\n";
    WriteFile(m_folder.File("xa.cue"), std::vector<uint8_t>(sheet.begin(), sheet.end()));
    const std::string burnImage =
        Quote(kCli) + " burn-image --external-first --aspi-library " + Quote(kLibrary) + " ";
    std::string output;
    ASSERT_EQ(RunCommand(burnImage + Quote(m_folder.File("xa.cue")), &output), 0) << output;

    std::vector<uint8_t> exported;
    std::string cue;
    const std::vector<ExportedTrack> tracks = Export(exported, cue);
    ASSERT_EQ(tracks.size(), 2u) << cue;
    EXPECT_NE(cue.find("TRACK 01 MODE2/2352"), std::string::npos) << cue;
    EXPECT_EQ(tracks[1].index0, 300) << cue;
    EXPECT_EQ(tracks[1].index1, 450) << cue;
    ASSERT_EQ(exported.size(), bin.size());
    EXPECT_TRUE(exported == bin) << "the export differs from the image";
    const std::string info = CdInfo(m_folder.File("export.cue"));
    EXPECT_NE(info.find("  2: 00:08:00  000450 audio"), std::string::npos) << info;

    const std::string wrong = "FILE \"xa.bin\" BINARY\n"
                              "  TRACK 01 MODE2/2336\n"
                              "    INDEX 01 00:00:00\n";
    WriteFile(m_folder.File("wrong.cue"), std::vector<uint8_t>(wrong.begin(), wrong.end()));
    Vdrive("insert cd-r");
    EXPECT_EQ(RunCommand(burnImage + Quote(m_folder.File("wrong.cue")), &output), 1) << output;
    EXPECT_NE(output.find("wrong.cue: line 2: track 1 (MODE2/2336) cannot be recorded"),
              std::string::npos)
        << output;
}

// The "gaps appended" style: track 2's pause is the end of the first file, its INDEX 01 the
// start of the second. The disc plays the two files back to back, not a sample more or less,
// also when the first one ends inside a frame.
TEST_F(AudioBurn, PauseAtTheEndOfTheFileBeforeIsRecordedWithItsTrack)
{
    const std::vector<uint8_t> first = ToneSamples(440.0, 600, 1000);
    const std::vector<uint8_t> second = ToneSamples(660.0, 500);
    WriteFile(m_folder.File("a.wav"), WaveBytes(first));
    WriteFile(m_folder.File("b.wav"), WaveBytes(second));
    const std::string sheet = "FILE \"a.wav\" WAVE\n"
                              "  TRACK 01 AUDIO\n"
                              "    INDEX 01 00:00:00\n"
                              "  TRACK 02 AUDIO\n"
                              "    TITLE \"Second\"\n"
                              "    INDEX 00 00:06:00\n"
                              "FILE \"b.wav\" WAVE\n"
                              "    INDEX 01 00:00:00\n"
                              "    INDEX 02 00:02:00\n";
    WriteFile(m_folder.File("gaps.cue"), std::vector<uint8_t>(sheet.begin(), sheet.end()));
    std::string output;
    ASSERT_EQ(RunCommand(AudioCommand(Quote(m_folder.File("gaps.cue"))), &output), 0) << output;
    EXPECT_NE(output.find("audio CD recorded: 2 tracks"), std::string::npos) << output;

    std::vector<uint8_t> bin;
    std::string cue;
    const std::vector<ExportedTrack> tracks = Export(bin, cue);
    ASSERT_EQ(tracks.size(), 2u) << cue;
    EXPECT_EQ(tracks[1].index0, 450) << cue;
    EXPECT_EQ(tracks[1].index1, 600) << cue;
    EXPECT_NE(cue.find("INDEX 02 00:10:00"), std::string::npos) << cue;
    EXPECT_NE(cue.find("TITLE \"Second\""), std::string::npos) << cue;
    std::vector<uint8_t> joined = first;
    joined.insert(joined.end(), second.begin(), second.end());
    joined.resize((joined.size() + 2351) / 2352 * 2352, 0); // the end of the disc, padded
    ASSERT_EQ(bin.size(), joined.size());
    EXPECT_TRUE(bin == joined) << "the disc is not the two files back to back";
}

// Stops a job at a moment it holds no command of the virtual recorder: the recorder's folder lock
// is taken for each command only, and a job stopped inside one would make the next program wait
// for it instead of meeting the job's own hold.
void StopBetweenCommands(pid_t pid, const std::filesystem::path& recorderFolder)
{
    const int lock = ::open((recorderFolder / "lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    for (int attempt = 0;; ++attempt) {
        ::kill(pid, SIGSTOP);
        // The job is certain to be stopped once its state says so.
        for (int wait = 0; wait < 1000; ++wait) {
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string text((std::istreambuf_iterator<char>(stat)), {});
            const size_t close = text.rfind(')');
            if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'T')
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (::flock(lock, LOCK_EX | LOCK_NB) == 0) {
            ::flock(lock, LOCK_UN);
            break;
        }
        ASSERT_LT(attempt, 10000) << "the job never left a recorder command";
        ::kill(pid, SIGCONT);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::close(lock);
}

TEST_F(AudioBurn, CommandLineHoldsTheRecorderForTheWholeJob)
{
    // The job is stopped (SIGSTOP) once it says it records, so that the second jobs meet it
    // running however slow the machine is.
    const std::string tracks =
        "--pause-ms 0 " + Quote(m_waves[0]) + " " + Quote(m_waves[1]) + " " + Quote(m_waves[2]);
    FILE* job = ::popen(("echo $$; exec " + AudioCommand(tracks) + " 2>&1").c_str(), "r");
    ASSERT_NE(job, nullptr);
    std::string output;
    char line[4096];
    pid_t pid = 0;
    while (std::fgets(line, sizeof line, job) != nullptr) {
        output += line;
        if (pid == 0) {
            pid = static_cast<pid_t>(std::atoi(line));
        } else if (std::string(line).starts_with("recording")) {
            StopBetweenCommands(pid, m_folder.Path() / "vdrive");
            break;
        }
    }
    ASSERT_GT(pid, 0) << output;
    const std::string data = m_folder.File("data.txt");
    WriteFile(data, TextBytes("data"));
    for (const std::string& second :
         {AudioCommand(Quote(m_waves[1])), Quote(kCli) + " burn " + Quote(data),
          Quote(kCli) + " erase", Quote(kCli) + " vdrive eject"}) {
        SCOPED_TRACE(second);
        std::string refused;
        EXPECT_EQ(RunCommand(second, &refused), 1) << refused;
        EXPECT_NE(refused.find("in use by another job (process " + std::to_string(pid) + ")"),
                  std::string::npos)
            << refused;
    }
    ::kill(pid, SIGCONT);
    while (std::fgets(line, sizeof line, job) != nullptr) {
        output += line;
    }
    const int status = ::pclose(job);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    CheckDisc({0, 0, 0});
    // Free again once the job has ended.
    EXPECT_EQ(RunCommand(Quote(kCli) + " vdrive eject", &output), 0) << output;
}

} // namespace
} // namespace quillmere::audio
