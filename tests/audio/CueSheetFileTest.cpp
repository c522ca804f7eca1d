#include "audio/CueSheetFile.h"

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
             "FILE b.wav WAVE\nINDEX 01 00:00:00\n",
         "line 7: INDEX after FILE without a TRACK"},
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
