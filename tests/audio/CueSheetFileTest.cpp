#include "audio/CueSheetFile.h"
#include "audio/CueTypes.h"

#include <gtest/gtest.h>

namespace quillmere::audio {
namespace {

TEST(CueSheetFile, ReadsTracksIndexPointsPausesAndTexts)
{
    // A BOM, CRLF line ends, keywords in any case, an ISO 8859-1 text, a file in a subfolder.
    const std::string text = "\xEF\xBB\xBF"
                             "REM GENRE Test\r\n"
                             "CATALOG 0123456789012\r\n"
                             "PERFORMER \"The Players\"\r\n"
                             "title \"Album\"\r\n"
                             "FILE \"sub/one two.flac\" WAVE\r\n"
                             "  TRACK 01 AUDIO\r\n"
                             "    FLAGS DCP PRE\r\n"
                             "    ISRC qmaaa2700001\r\n"
                             "    INDEX 00 00:00:00\r\n"
                             "    INDEX 01 00:01:30\r\n"
                             "    INDEX 02 01:00:74\r\n"
                             "    POSTGAP 00:02:00\r\n"
                             "FILE /abs/two.wav WAVE\r\n"
                             "  TRACK 02 AUDIO\r\n"
                             "    SONGWRITER \"Writer\"\r\n"
                             "    PREGAP 00:00:10\r\n"
                             "    INDEX 01 00:00:00\r\n";
    auto sheet = ParseCueSheet(text, "/music");
    ASSERT_TRUE(sheet) << sheet.GetError().message;
    EXPECT_EQ(sheet->catalog, "0123456789012");
    EXPECT_EQ(sheet->performer, "The Players");
    EXPECT_EQ(sheet->title, "Album");
    ASSERT_EQ(sheet->files.size(), 2u);
    EXPECT_EQ(sheet->files[0].path, "/music/sub/one two.flac");
    EXPECT_EQ(sheet->files[1].path, "/abs/two.wav");
    const CueSheetTrack& one = sheet->files[0].tracks.at(0);
    EXPECT_TRUE(one.IsAudio());
    EXPECT_TRUE(one.preEmphasis && one.copyPermitted);
    EXPECT_EQ(one.isrc, "QMAAA2700001");
    EXPECT_EQ(one.indexes, (std::vector<std::pair<int, int64_t>>{{0, 0}, {1, 105}, {2, 4574}}));
    EXPECT_EQ(one.postgap, 150);
    const CueSheetTrack& two = sheet->files[1].tracks.at(0);
    EXPECT_EQ(two.number, 2);
    EXPECT_EQ(two.songwriter, "Writer");
    EXPECT_EQ(two.pregap, 10);

    auto latin1 = ParseCueSheet("FILE a.wav WAVE\nTRACK 01 AUDIO\nTITLE \"Caf\xE9\"\nINDEX 01 00:00:00\n", "/");
    ASSERT_TRUE(latin1) << latin1.GetError().message;
    EXPECT_EQ(latin1->files[0].tracks[0].title, "Caf\xC3\xA9") << "taken as ISO 8859-1";
}

// The style rippers write by default: the pause of each track at the end of the file before, its
// INDEX 01 opening its own file; the type words name what rippers think the file holds.
TEST(CueSheetFile, PausesAtTheEndOfTheFileBeforeGoWithTheirTrack)
{
    const std::string text = "FILE \"a.flac\" WAVE\n"
                             "  TRACK 01 AUDIO\n"
                             "    INDEX 01 00:00:00\n"
                             "  TRACK 02 AUDIO\n"
                             "    TITLE \"Second\"\n"
                             "    FLAGS DCP\n"
                             "    INDEX 00 04:10:20\n"
                             "FILE \"b.mp3\" MP3\n"
                             "    INDEX 01 00:00:00\n"
                             "    INDEX 02 00:30:00\n"
                             "    ISRC DEA123456789\n"
                             "  TRACK 03 AUDIO\n"
                             "FILE \"c.aiff\" AIFF\n"
                             "    INDEX 01 00:00:00\n"
                             "  TRACK 04 MODE2/2336\n"
                             "    INDEX 01 01:00:00\n";
    auto sheet = ParseCueSheet(text, "/m");
    ASSERT_TRUE(sheet) << sheet.GetError().message;
    EXPECT_EQ(sheet->TrackCount(), 4u);
    ASSERT_EQ(sheet->files.size(), 3u);
    EXPECT_EQ(sheet->files[1].type, "MP3");
    EXPECT_EQ(sheet->files[2].type, "AIFF");
    const CueSheetTrack& pause = sheet->files[0].tracks.at(1);
    EXPECT_EQ(pause.number, 2);
    EXPECT_FALSE(pause.continued);
    EXPECT_EQ(pause.indexes, (std::vector<std::pair<int, int64_t>>{{0, (4 * 60 + 10) * 75 + 20}}));
    // What follows the INDEX 01 in the next file still belongs to track 2's first part.
    EXPECT_EQ(pause.title, "Second");
    EXPECT_EQ(pause.isrc, "DEA123456789");
    EXPECT_TRUE(pause.copyPermitted);
    const CueSheetTrack& rest = sheet->files[1].tracks.at(0);
    EXPECT_TRUE(rest.continued);
    EXPECT_EQ(rest.number, 2);
    EXPECT_EQ(rest.line, 9u);
    EXPECT_EQ(rest.indexes, (std::vector<std::pair<int, int64_t>>{{1, 0}, {2, 30 * 75}}));
    // "TRACK 03" written before the FILE line of its sound: the track begins with that file.
    ASSERT_EQ(sheet->files[1].tracks.size(), 1u);
    const CueSheetTrack& third = sheet->files[2].tracks.at(0);
    EXPECT_EQ(third.number, 3);
    EXPECT_FALSE(third.continued);
    EXPECT_EQ(third.indexes, (std::vector<std::pair<int, int64_t>>{{1, 0}}));
    EXPECT_EQ(sheet->files[2].tracks.at(1).line, 15u);
    EXPECT_EQ(RecordableTrackType(sheet->files[2].tracks.at(1).type), std::nullopt);
    EXPECT_EQ(RecordableTrackType("MODE2/2352"), ttMode2_2352);
}

TEST(CueSheetFile, RefusesWhatIsNotADiscWithTheLineThatSaysSo)
{
    const std::string file = "FILE a.wav WAVE\n";
    const struct
    {
        std::string text;
        std::string error;
    } cases[] = {
        {"", "names no track"},
        {file + "TRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 03 AUDIO\nINDEX 01 00:10:00\n",
         "line 4: track 3 follows track 1"},
        {file + "TRACK 01 AUDIO\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n",
         "line 3: track 1 has no INDEX 01"},
        {file + "TRACK 01 AUDIO\nINDEX 00 00:00:00\n", "track 1 of the CUE sheet has no INDEX 01"},
        {file + "TRACK 01 AUDIO\nINDEX 02 00:00:00\n", "line 3: INDEX 02 of track 1 is out of order"},
        {file + "TRACK 01 AUDIO\nINDEX 01 00:10:00\nTRACK 02 AUDIO\nINDEX 01 00:05:00\n",
         "does not come after"},
        {file + "TRACK 01 AUDIO\nINDEX 01 00:60:00\n", "line 3: INDEX needs"},
        {file + "TRACK 01 AUDIO\nISRC US-ABC-27-00001\nINDEX 01 00:00:00\n", "line 3: ISRC"},
        {"CATALOG 12AB\n" + file, "line 1: CATALOG needs"},
        {file + "TRACK 01 AUDIO\nINDEX 01 00:00:00\nPREGAP 00:02:00\n",
         "PREGAP comes before"},
        {"TRACK 01 AUDIO\n", "line 1: TRACK before any FILE"},
        {file + "TRACK 01 AUDIO\nTITLE \"open\nINDEX 01 00:00:00\n", "line 3: a quoted text"},
        {file + "TRACK 01 AUDIO\nFLAGS LOUD\n", "line 3: unknown flag LOUD"},
        {file + "TRACK 01 AUDIO\nVOLUME 11\n", "line 3: unknown keyword VOLUME"},
        {"FILE a.wav WAVE\nFILE b.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
         "a.wav has no track"},
        {file + "TRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 00 00:10:00\n" +
             "FILE b.wav WAVE\nINDEX 02 00:00:00\n",
         "line 7: INDEX 02 of track 2 is out of order"},
        {file + "TRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 00 00:10:00\n" +
             "FILE b.wav WAVE\nPREGAP 00:01:00\n",
         "line 7: PREGAP needs a track"},
        {file + "TRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 00 00:10:00\n" +
             "TRACK 03 AUDIO\nINDEX 01 00:20:00\n",
         "track 2 of the CUE sheet has no INDEX 01"},
    };
    for (const auto& c : cases) {
        auto sheet = ParseCueSheet(c.text, "/");
        ASSERT_FALSE(sheet) << c.text;
        EXPECT_NE(sheet.GetError().message.find(c.error), std::string::npos)
            << sheet.GetError().message << "\n(wanted: " << c.error << ")";
    }
    EXPECT_FALSE(ReadCueSheet("/nonexistent/album.cue"));
}

} // namespace
} // namespace quillmere::audio
