#include "audio/CueLayout.h"

#include "WaveFixture.h"

#include <gtest/gtest.h>

namespace quillmere::audio {
namespace {

using testing::TempFolder;
using testing::WaveBytes;
using testing::WaveSpec;
using testing::WriteFile;

// Writes a WAVE file whose sound data is the given number of frames; extraBytes adds a part of a
// frame to test rounding. The plans below expect the data at offset 44, behind the header.
std::string MakeWave(const TempFolder& folder, const std::string& name, int64_t frames,
                     int64_t extraBytes = 0, const WaveSpec& spec = {})
{
    const std::string path = folder.File(name);
    WriteFile(path, WaveBytes(std::vector<uint8_t>(frames * kFrameBytes + extraBytes, 0x11), spec));
    return path;
}

// One track per WAVE file with an index at 00:00:00, as the application lays a disc out.
void AddWaveTrack(CueLayout& layout, const std::string& path, uint32_t pregap)
{
    // None of these calls names its target, so their order matters: the file, then its track, then
    // the index and pregap of that track. A failing ASSERT leaves only this helper, not the
    // calling test.
    ASSERT_TRUE(layout.AddFile(path, kFileCodeWave)) << layout.LastAddFileError();
    layout.AddTrack(ttAudio);
    ASSERT_TRUE(layout.AddIndex(0, 0, 0));
    layout.SetPregap(pregap);
}

// The fields of a plan entry that the tests compare; DataEnd is left out and checked on its own
// where it matters.
struct PlanRow
{
    std::string file;
    uint8_t entryType;
    int64_t offset;
    int64_t size;
    uint8_t trackEnd;
};

void ExpectPlan(const CueLayout& layout, const std::vector<PlanRow>& expected)
{
    // Must stop on a different size, because the loop indexes the plan by the expected rows.
    ASSERT_EQ(layout.Plan().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const TFilesQue& entry = layout.Plan()[i];
        SCOPED_TRACE("plan entry " + std::to_string(i));
        EXPECT_EQ(entry.FileName, expected[i].file);
        EXPECT_EQ(entry.EntryType, expected[i].entryType);
        EXPECT_EQ(entry.Offset, expected[i].offset);
        EXPECT_EQ(entry.Size, expected[i].size);
        EXPECT_EQ(entry.TrackEnd, expected[i].trackEnd);
    }
}

TEST(CueLayout, SessionAtOnceTwoTracksWithTwoSecondPauses)
{
    TempFolder folder;
    const std::string one = MakeWave(folder, "one.wav", 1000);
    const std::string two = MakeWave(folder, "two.wav", 2000);
    CueLayout layout;
    AddWaveTrack(layout, one, 150);
    AddWaveTrack(layout, two, 150);
    std::vector<std::string> trace;
    ASSERT_EQ(layout.BuildCueSheet(TWriteMethod::wmDAO,
                                   [&](const std::string& line) { trace.push_back(line); }),
              kCueSheetOk);

    // The last three bytes are minute, second and frame in plain binary. Track 1 starts at 150 +
    // 150 = 300, or 00:04:00. Its 1000 frames end at 1300 = 17 * 75 + 25, written 11h 19h; another
    // 150 frames of pause put track 2 at 1450.
    const std::vector<CueSheetEntry> expected{
        {0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}, // lead-in
        {0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, // track 1 index 0
        {0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x04, 0x00}, // track 1 index 1 at 300
        {0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x11, 0x19}, // track 2 index 0 at 1300
        {0x01, 0x02, 0x01, 0x00, 0x00, 0x00, 0x13, 0x19}, // track 2 index 1 at 1450
        {0x01, 0xAA, 0x01, 0x01, 0x00, 0x00, 0x2E, 0x00}, // lead-out at 3450
    };
    EXPECT_EQ(layout.CueSheet(), expected);
    // The first entry is the 2-second pause every disc here starts with; the pregap of track 1
    // follows as a second, separate silence. 352800 is 150 * 2352.
    ExpectPlan(layout, {{"", kFileCodeWave, 0, 352800, 0},
                        {"", kEntryPregapSilence, 0, 352800, 0},
                        {one, kEntryIndexSpan, 44, 2352000, 1},
                        {"", kEntryPregapSilence, 0, 352800, 0},
                        {two, kEntryIndexSpan, 44, 4704000, 1}});
    EXPECT_EQ(layout.TotalBytes(), 3450 * 2352);
    // In session-at-once the plan must add up to the total, as the silence is streamed too: 150 +
    // 150 + 1000 + 150 + 2000 = 3450 frames.
    int64_t planBytes = 0;
    for (const TFilesQue& entry : layout.Plan()) {
        planBytes += entry.Size;
    }
    EXPECT_EQ(planBytes, layout.TotalBytes());

    // The trace shows file lengths as times (1000 frames = 00:13:25) but index points as disc
    // positions. Track 1 gets no line for index 0, unlike track 2.
    const std::vector<std::string> expectedTrace{
        "FILE : " + one + " ftNone 00:13:25",
        "  TRACK : 1 ttAudio PREGAP 00:02:00",
        "    INDEX  : 1 00:04:00",
        "FILE : " + two + " ftNone 00:26:50",
        "  TRACK : 2 ttAudio PREGAP 00:02:00",
        "    INDEX  : 0 00:17:25",
        "    INDEX  : 1 00:19:25",
        "LEAD OUT   : 00:46:00",
    };
    EXPECT_EQ(trace, expectedTrace);
}

TEST(CueLayout, TrackAtOnceStreamsWholeTracksAndCountsTheFirstPause)
{
    TempFolder folder;
    const std::string one = MakeWave(folder, "one.wav", 1000);
    const std::string two = MakeWave(folder, "two.wav", 2000);
    // 100 bytes beyond 300 frames make a 301st frame, since a track is streamed in whole frames.
    const std::string three = MakeWave(folder, "three.wav", 300, 100);
    CueLayout layout;
    AddWaveTrack(layout, one, 150);
    AddWaveTrack(layout, two, 150);
    AddWaveTrack(layout, three, 150);
    ASSERT_EQ(layout.BuildCueSheet(TWriteMethod::wmTAO), kCueSheetOk);
    // No silence entries: the drive writes the pauses itself.
    ExpectPlan(layout, {{one, kFileCodeWave, 44, 2352000, 1},
                        {two, kFileCodeWave, 44, 4704000, 1},
                        {three, kFileCodeWave, 44, 301 * 2352, 1}});
    // DataEnd keeps the true end of the data, 2252 bytes before the end of the rounded size.
    EXPECT_EQ(layout.Plan()[2].DataEnd, 44 + 300 * 2352 + 100);
    // The total has 150 frames that are in no plan entry: the first pause. The pauses before
    // tracks 2 and 3 are not counted.
    EXPECT_EQ(layout.TotalBytes(), 352800 + (1000 + 2000 + 301) * 2352);
}

TEST(CueLayout, NoPregapKeepsTrackOneAtTwoSecondsAndGivesLaterWaveTracksNoIndexZero)
{
    TempFolder folder;
    const std::string one = MakeWave(folder, "one.wav", 400);
    const std::string two = MakeWave(folder, "two.wav", 500);
    CueLayout layout;
    AddWaveTrack(layout, one, 0);
    AddWaveTrack(layout, two, 0);
    ASSERT_EQ(layout.BuildCueSheet(TWriteMethod::wmSAO), kCueSheetOk);
    // Even with pregap 0, track 1 starts at 150. Track 2 follows directly at 150 + 400 = 550 and
    // has no index 0 row.
    const std::vector<CueSheetEntry> expected{
        {0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00},
        {0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
        {0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00}, // 150
        {0x01, 0x02, 0x01, 0x00, 0x00, 0x00, 0x07, 0x19}, // 550 = 00:07:25
        {0x01, 0xAA, 0x01, 0x01, 0x00, 0x00, 0x0E, 0x00}, // 1050 = 00:14:00
    };
    EXPECT_EQ(layout.CueSheet(), expected);
    // Only the opening pause is streamed as silence; there are no pregap entries.
    ExpectPlan(layout, {{"", kFileCodeWave, 0, 352800, 0},
                        {one, kEntryIndexSpan, 44, 400 * 2352, 1},
                        {two, kEntryIndexSpan, 44, 500 * 2352, 1}});
    EXPECT_EQ(layout.TotalBytes(), 1050 * 2352);
}

TEST(CueLayout, RawImageTracksWithSeveralIndexPointsUseTheFirstTracksDataForm)
{
    TempFolder folder;
    const std::string image = folder.File("disc.bin");
    WriteFile(image, std::vector<uint8_t>(1000 * 2352, 0));
    CueLayout layout;
    ASSERT_TRUE(layout.AddFile(image, kFileCodeRawImage));
    layout.AddTrack(ttAudio);
    ASSERT_TRUE(layout.AddIndex(0, 0, 0));
    layout.AddTrack(ttMode1_2352); // index 0 (2 s) and index 1: the data track's own pregap
    // 8 s is frame 600 and 10 s is frame 750, both counted from the start of the image.
    ASSERT_TRUE(layout.AddIndex(0, 8, 0));
    ASSERT_TRUE(layout.AddIndex(0, 10, 0));
    ASSERT_EQ(layout.BuildCueSheet(TWriteMethod::wmDAO), kCueSheetOk);
    // The first byte changes to 41h for the data track and stays so for the lead-out, while the
    // fourth byte, the data form, remains 00h as on track 1.
    const std::vector<CueSheetEntry> expected{
        {0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00},
        {0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
        {0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00},
        {0x41, 0x02, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x00}, // 150 + 600
        {0x41, 0x02, 0x01, 0x00, 0x00, 0x00, 0x0C, 0x00}, // 150 + 750
        {0x41, 0xAA, 0x01, 0x01, 0x00, 0x00, 0x0F, 0x19}, // 150 + 1000 = 00:15:25
    };
    EXPECT_EQ(layout.CueSheet(), expected);
    // A raw image has no header, so offsets are simply frames times 2352. The track end mark is on
    // the last span of a track only: the 150 frames between index 0 and index 1 of track 2 have
    // none. The opening silence carries the raw image code here, not the WAVE one.
    ExpectPlan(layout, {{"", kFileCodeRawImage, 0, 352800, 0},
                        {image, kEntryIndexSpan, 0, 600 * 2352, 1},
                        {image, kEntryIndexSpan, 600 * 2352, 150 * 2352, 0},
                        {image, kEntryIndexSpan, 750 * 2352, 250 * 2352, 1}});

    // Building again on the same layout replaces the earlier plan instead of adding to it.
    ASSERT_EQ(layout.BuildCueSheet(TWriteMethod::wmTAO), kCueSheetOk);
    // The later track leaves out its index 0 span.
    ExpectPlan(layout, {{image, kFileCodeRawImage, 0, 600 * 2352, 1},
                        {image, kFileCodeRawImage, 750 * 2352, 250 * 2352, 1}});
}

TEST(CueLayout, IndexPointRules)
{
    TempFolder folder;
    const std::string path = MakeWave(folder, "a.wav", 400);
    CueLayout layout;
    EXPECT_FALSE(layout.AddIndex(0, 0, 0)) << "no track yet";
    ASSERT_TRUE(layout.AddFile(path, kFileCodeWave));
    layout.AddTrack(ttAudio);
    EXPECT_TRUE(layout.AddIndex(0, 0, 0));
    EXPECT_TRUE(layout.AddIndex(0, 0, 0)) << "still accepted: the last position is 0";
    EXPECT_TRUE(layout.AddIndex(0, 0, 10));
    EXPECT_FALSE(layout.AddIndex(0, 0, 10)) << "does not advance";
    EXPECT_FALSE(layout.AddIndex(0, 0, 5)) << "goes back";
    EXPECT_FALSE(layout.AddIndex(0, 6, 0)) << "past the end of the file (450 > 400)";
    EXPECT_TRUE(layout.AddIndex(0, 2, 0));
    const TFiles& file = layout.Files().front();
    EXPECT_EQ(file.IndexLengths, (std::vector<int64_t>{0, 10, 140, 250}));

    CueLayout many;
    ASSERT_TRUE(many.AddFile(MakeWave(folder, "b.wav", 1000), kFileCodeWave));
    many.AddTrack(ttAudio);
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(many.AddIndex(0, 0, i)) << i;
    }
    EXPECT_FALSE(many.AddIndex(0, 0, 100)) << "a 101st index point";
    many.AddTrack(ttAudio);
    EXPECT_TRUE(many.AddIndex(0, 0, 100)) << "the next track of the file has room";
}

TEST(CueLayout, ShortTracksArePaddedToFourSecondsOfSilence)
{
    TempFolder folder;
    const std::string tiny = MakeWave(folder, "tiny.wav", 0, 400); // 100 samples
    const std::string one = MakeWave(folder, "one.wav", 1000);
    for (const TWriteMethod method : {TWriteMethod::wmDAO, TWriteMethod::wmTAO}) {
        SCOPED_TRACE(method == TWriteMethod::wmDAO ? "disc at once" : "track at once");
        CueLayout layout;
        AddWaveTrack(layout, tiny, 150);
        AddWaveTrack(layout, one, 150);
        EXPECT_EQ(layout.Files()[0].Frames, 300);
        EXPECT_EQ(layout.Files()[0].PaddedFrames, 299);
        EXPECT_EQ(layout.Files()[1].PaddedFrames, 0);
        ASSERT_EQ(layout.BuildCueSheet(method), kCueSheetOk);
        const TFilesQue& span = layout.Plan()[method == TWriteMethod::wmDAO ? 2 : 0];
        EXPECT_EQ(span.FileName, tiny);
        EXPECT_EQ(span.Size, 300 * 2352);
        EXPECT_EQ(span.DataEnd, 44 + 400) << "the pad is read as silence, not from the file";
        // Track 2 starts 300 frames after track 1: the addresses always rise.
        if (method == TWriteMethod::wmDAO) {
            EXPECT_EQ(layout.CueSheet()[3], (CueSheetEntry{0x01, 0x02, 0x00, 0x00, 0x00, 0x00,
                                                           0x08, 0x00})); // 600
            EXPECT_EQ(layout.FramesToLeadOut(method), 150 + 300 + 150 + 1000);
        } else {
            EXPECT_EQ(layout.FramesToLeadOut(method), 300 + 150 + 1000);
        }
    }
}

TEST(CueLayout, FramesToLeadOutCountOnlyWhatFollowsTheNextWritableAddress)
{
    // 359,800 frames of sound (sparse on disk): an 80-minute CD-R's last possible lead-out is at
    // 359,849, so the track fits either way.
    TempFolder folder;
    const std::string path = folder.File("long.wav");
    const int64_t bytes = int64_t(359800) * kFrameBytes;
    std::vector<uint8_t> header = WaveBytes({});
    for (int i = 0; i < 4; ++i) {
        header[40 + i] = static_cast<uint8_t>(uint32_t(bytes) >> (8 * i));
        header[4 + i] = static_cast<uint8_t>(uint32_t(bytes + 36) >> (8 * i));
    }
    WriteFile(path, header);
    std::filesystem::resize_file(path, 44 + bytes);
    for (const TWriteMethod method : {TWriteMethod::wmDAO, TWriteMethod::wmTAO}) {
        // Disc-at-once without a pause: track 1 starts at address 0, as on a track-at-once
        // disc, where the drive's pause lies before the next writable address.
        CueLayout layout;
        AddWaveTrack(layout, path, method == TWriteMethod::wmDAO ? 0 : 150);
        ASSERT_EQ(layout.BuildCueSheet(method), kCueSheetOk);
        EXPECT_EQ(layout.FramesToLeadOut(method), 359800);
    }
}

TEST(CueLayout, FileWithoutTrackStopsTheBuild)
{
    TempFolder folder;
    CueLayout layout;
    // Having nothing to lay out is no error.
    EXPECT_EQ(layout.BuildCueSheet(TWriteMethod::wmDAO), kCueSheetOk) << "empty layout";
    AddWaveTrack(layout, MakeWave(folder, "a.wav", 100), 0);
    ASSERT_TRUE(layout.AddFile(MakeWave(folder, "b.wav", 100), kFileCodeWave));
    EXPECT_EQ(layout.BuildCueSheet(TWriteMethod::wmDAO), kCueSheetFileWithoutTrack);
    // The opening pause and a.wav; with pregap 0 there is no further silence. A failed build
    // therefore leaves a partial plan, and callers have to look at the result code.
    EXPECT_EQ(layout.Plan().size(), 2u) << "what was built so far remains";
    // Clears the files as well as the results of the last build, so the layout is empty again.
    layout.ClearTracks();
    EXPECT_TRUE(layout.Files().empty());
    EXPECT_TRUE(layout.Plan().empty());
    EXPECT_TRUE(layout.CueSheet().empty());
    EXPECT_EQ(layout.TotalBytes(), 0);
}


// Without a pause, WAVE tracks are one stream: each plan entry holds the file's exact sound (in
// whole stereo samples), the next track starts at the nearest frame edge, and only the end of a
// run is padded. A pause, a short file or track-at-once ends the run.
TEST(CueLayout, TracksWithoutPauseAreLaidOutGapless)
{
    TempFolder folder;
    const std::string one = MakeWave(folder, "one.wav", 400, 1000);
    const std::string two = MakeWave(folder, "two.wav", 350, 2); // half a sample too many
    const std::string three = MakeWave(folder, "three.wav", 500, 1300);
    const std::string shortOne = MakeWave(folder, "short.wav", 100);
    struct Case
    {
        const char* name;
        TWriteMethod method;
        std::vector<std::pair<std::string, uint32_t>> tracks; // file, pregap
        std::vector<int64_t> sizes;                            // plan entries of the files
        std::vector<bool> joins;
        std::vector<int64_t> starts; // index 1 of each track, absolute frames
        int64_t leadOut;
    };
    const int64_t f = kFrameBytes;
    const Case cases[] = {
        {"run of three",
         TWriteMethod::wmSAO,
         {{one, 0}, {two, 0}, {three, 0}},
         {400 * f + 1000, 350 * f, 1251 * f - (750 * f + 1000)},
         {true, true, false},
         {150, 150 + 400, 150 + 750},
         150 + 1251},
        {"a pause ends the run",
         TWriteMethod::wmSAO,
         {{one, 0}, {two, 0}, {three, 150}},
         {400 * f + 1000, 751 * f - (400 * f + 1000), 501 * f},
         {true, false, false},
         {150, 550, 150 + 751 + 150},
         150 + 751 + 150 + 501},
        {"a short file is not joined",
         TWriteMethod::wmSAO,
         {{one, 0}, {shortOne, 0}},
         {401 * f, 300 * f},
         {false, false},
         {150, 551},
         851},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CueLayout layout;
        for (const auto& [file, pregap] : c.tracks) {
            AddWaveTrack(layout, file, pregap);
        }
        ASSERT_EQ(layout.BuildCueSheet(c.method), kCueSheetOk);
        std::vector<int64_t> sizes;
        std::vector<bool> joins;
        for (const TFilesQue& entry : layout.Plan()) {
            if (!entry.FileName.empty()) {
                sizes.push_back(entry.Size);
                joins.push_back(entry.JoinsNext);
            }
        }
        EXPECT_EQ(sizes, c.sizes);
        EXPECT_EQ(joins, c.joins);
        std::vector<int64_t> starts;
        for (const CueSheetEntry& entry : layout.CueSheet()) {
            if (entry[1] >= 1 && entry[1] <= 99 && entry[2] == 1) {
                starts.push_back(MsfToFrames(entry[5], entry[6], entry[7]));
            }
        }
        EXPECT_EQ(starts, c.starts);
        const CueSheetEntry& leadOut = layout.CueSheet().back();
        EXPECT_EQ(MsfToFrames(leadOut[5], leadOut[6], leadOut[7]), c.leadOut);
        EXPECT_EQ(layout.TotalBytes(), c.leadOut * f) << "the plan fills the disc to the lead-out";
        int64_t planned = 0;
        for (const TFilesQue& entry : layout.Plan()) {
            planned += entry.Size;
        }
        EXPECT_EQ(planned, layout.TotalBytes());
    }
    CueLayout trackAtOnce;
    AddWaveTrack(trackAtOnce, one, 0);
    AddWaveTrack(trackAtOnce, two, 0);
    ASSERT_EQ(trackAtOnce.BuildCueSheet(TWriteMethod::wmTAO), kCueSheetOk);
    for (const TFilesQue& entry : trackAtOnce.Plan()) {
        EXPECT_FALSE(entry.JoinsNext) << "the drive writes a pause between track-at-once tracks";
    }
}

// The catalog number (ADR 2) before the lead-in, each ISRC (ADR 3) before its track's first
// entry, the copy and pre-emphasis bits in the track's entries, an index 0 taken from the file
// and a pause after a track.
TEST(CueLayout, CatalogIsrcFlagsIndexZeroAndPostgap)
{
    TempFolder folder;
    const std::string album = MakeWave(folder, "album.wav", 1500);
    CueLayout layout;
    ASSERT_FALSE(layout.SetCatalog("12345")) << "13 digits";
    ASSERT_TRUE(layout.SetCatalog("0123456789012"));
    ASSERT_TRUE(layout.AddFile(album, kFileCodeWave));
    layout.AddTrack(ttAudio); // a hidden track before index 1
    ASSERT_TRUE(layout.SetIsrc("QMAAA2700001"));
    layout.SetFirstIndexIsZero(true);
    ASSERT_TRUE(layout.AddIndex(0, 0, 0));
    ASSERT_TRUE(layout.AddIndex(0, 5, 0));
    layout.AddTrack(ttAudio);
    EXPECT_FALSE(layout.SetIsrc("qm-aaa-27-00002")) << "not as the Q sub-channel holds it";
    layout.SetControl(kControlCopyPermitted | kControlPreEmphasis);
    layout.SetFirstIndexIsZero(true);
    layout.SetPostgap(75);
    ASSERT_TRUE(layout.AddIndex(0, 10, 0));
    ASSERT_TRUE(layout.AddIndex(0, 12, 0));
    ASSERT_EQ(layout.BuildCueSheet(TWriteMethod::wmSAO), kCueSheetOk);
    const std::vector<CueSheetEntry> expected{
        {0x02, '0', '1', '2', '3', '4', '5', '6'},
        {0x02, '7', '8', '9', '0', '1', '2', 0x00},
        {0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00},
        {0x03, 0x01, 'Q', 'M', 'A', 'A', 'A', '2'},
        {0x03, 0x01, '7', '0', '0', '0', '0', '1'},
        {0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
        {0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x07, 0x00}, // 150 + 375
        {0x31, 0x02, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x00}, // 150 + 750
        {0x31, 0x02, 0x01, 0x00, 0x00, 0x00, 0x0E, 0x00}, // 150 + 900
        {0x01, 0xAA, 0x01, 0x01, 0x00, 0x00, 0x17, 0x00}, // 150 + 1500 + 75
    };
    EXPECT_EQ(layout.CueSheet(), expected);
    EXPECT_EQ(layout.TotalBytes(), (150 + 1500 + 75) * kFrameBytes);
    EXPECT_EQ(layout.Plan().back().FileName, "") << "the postgap is silence after the sound";
    EXPECT_EQ(layout.Plan().back().Size, 75 * kFrameBytes);
}

// Track 2's pause is the tail of the first file and its index 1 the start of the second: one
// track across the two files, its flags on every entry, the ISRC once, no track end between,
// and the sound of the first file runs on into the second without a sample of silence although
// it ends inside a frame.
TEST(CueLayout, TrackRunningOnIntoTheNextFileIsOneTrack)
{
    TempFolder folder;
    const std::string a = MakeWave(folder, "a.wav", 600, 1000);
    const std::string b = MakeWave(folder, "b.wav", 500);
    CueLayout layout;
    ASSERT_TRUE(layout.AddFile(a, kFileCodeWave));
    layout.AddTrack(ttAudio);
    ASSERT_TRUE(layout.AddIndex(0, 0, 0));
    layout.AddTrack(ttAudio);
    ASSERT_TRUE(layout.SetIsrc("QMAAA2700002"));
    layout.SetControl(kControlCopyPermitted);
    layout.SetFirstIndexIsZero(true);
    ASSERT_TRUE(layout.AddIndex(0, 6, 0)); // 450
    ASSERT_TRUE(layout.AddFile(b, kFileCodeWave));
    layout.AddTrack(ttAudio);
    layout.ContinuePreviousTrack(1);
    ASSERT_TRUE(layout.AddIndex(0, 0, 0));
    ASSERT_TRUE(layout.AddIndex(0, 2, 0)); // 150
    EXPECT_EQ(layout.TrackCount(), 2u);
    ASSERT_EQ(layout.BuildCueSheet(TWriteMethod::wmSAO), kCueSheetOk);
    const std::vector<CueSheetEntry> expected{
        {0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00},
        {0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
        {0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00},
        {0x23, 0x02, 'Q', 'M', 'A', 'A', 'A', '2'},
        {0x23, 0x02, '7', '0', '0', '0', '0', '2'},
        {0x21, 0x02, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00}, // 150 + 450
        {0x21, 0x02, 0x01, 0x00, 0x00, 0x00, 0x0A, 0x00}, // 150 + 600: a's end, nearest edge
        {0x21, 0x02, 0x02, 0x00, 0x00, 0x00, 0x0C, 0x00}, // 150 + 750
        {0x01, 0xAA, 0x01, 0x01, 0x00, 0x00, 0x10, 0x33}, // 150 + 1101: the sound, padded
    };
    EXPECT_EQ(layout.CueSheet(), expected);
    // The first file whole, the second completes its last frame; a track end in each.
    ExpectPlan(layout, {{"", 0, 0, 150 * kFrameBytes, 0},
                        {a, kEntryIndexSpan, 44, 600 * kFrameBytes + 1000, 1},
                        {b, kEntryIndexSpan, 44, 500 * kFrameBytes + 1352, 1}});
    EXPECT_TRUE(layout.Plan()[1].JoinsNext);
    EXPECT_EQ(layout.TotalBytes(), (150 + 1101) * kFrameBytes);
}

} // namespace
} // namespace quillmere::audio
