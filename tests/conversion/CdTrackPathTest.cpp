#include "audio/conversion/CdTrackPath.h"

#include "ConversionTestSupport.h"
#include "audio/conversion/AudioConverter.h"

#include <gtest/gtest.h>

namespace quillmere::conversion {
namespace {

// The first five characters of the file name are free: "Audio01 - intro.cda" is track 1. In
// "Track5.cda" the seventh character is the dot, so the path is refused, as is track 00.
TEST(CdTrackPath, DriveAndTrackFromCharactersSixAndSeven)
{
    struct Case
    {
        const char* path;
        const char* drive; // nullptr: not a track
        int track;
    };
    const Case cases[] = {
        {"cdda://sr0/Track05.cda", "sr0", 5},  {"cdda://sr1/track12.CDA", "sr1", 12},
        {"cdda://sr0/Track99.cda", "sr0", 99}, {"cdda://sr0/Audio01 - intro.cda", "sr0", 1},
        {"cdda://sr0/Track5.cda", nullptr, 0}, {"cdda://sr0/Track00.cda", nullptr, 0},
        {"cdda://sr0/Tr05.cda", nullptr, 0},   {"cdda://sr0/Track05.wav", nullptr, 0},
        {"cdda:///Track05.cda", nullptr, 0},   {"cdda://sr0/disc/Track05.cda", nullptr, 0},
        {"/media/cd/Track05.cda", nullptr, 0},
    };
    for (const auto& c : cases) {
        const auto parsed = ParseCdTrackPath(c.path);
        if (!c.drive) {
            EXPECT_FALSE(parsed) << c.path;
            continue;
        }
        ASSERT_TRUE(parsed) << c.path;
        EXPECT_EQ(parsed->driveName, c.drive) << c.path;
        EXPECT_EQ(parsed->trackNumber, c.track) << c.path;
    }
    EXPECT_EQ(CdTrackFileName(7), "Track07.cda");
}

TEST(CdTrackPath, DrivesInNumberOrder)
{
    testing::TempDir dir;
    // Empty files play the devices. Names need "sr" and a number, and the order is numeric, since
    // as text "sr10" would come before "sr2".
    for (const char* name : {"sr10", "sr2", "sr0", "sda", "srx", "sr"})
        testing::WriteBytes(dir / name, {});
    const auto drives = ListCdDrives(dir.Path());
    EXPECT_EQ(drives, (std::vector<std::string>{"sr0", "sr2", "sr10"}));
    EXPECT_EQ(FindCdDrive("sr2", drives), 1);
    EXPECT_EQ(FindCdDrive("sr1", drives), -1);
    EXPECT_TRUE(ListCdDrives(dir / "missing").empty());

    const AudioConverter converter({dir.Path()});
    EXPECT_EQ(converter.FindCdDrive("sr10"), 2);
    EXPECT_EQ(converter.FindCdDrive("sda"), -1);
}

// The extension is taken from the file name in any letter case, so neither a bare "mp3" nor a
// folder called "mp3.d" counts. CD tracks have a check of their own.
TEST(AudioExtensions, OnlyTheOfferedFormatsCountAsAudio)
{
    for (const char* path :
         {"a.wav", "b.WMA", "c.wmv", "d.asf", "e.flac", "f.FLA", "g.wv", "h.wvc", "i.mp3", "j.mp2",
          "k.mp1", "l.ogg", "m.mpc", "n.aiff", "o.ape", "/music/x.y/Song.Mp3"})
        EXPECT_TRUE(HasAudioFileExtension(path)) << path;
    for (const char* path :
         {"a.m4a", "b.aif", "c.opus", "d.txt", "mp3", "/music/mp3.d/song", "e.cda"})
        EXPECT_FALSE(HasAudioFileExtension(path)) << path;
    EXPECT_TRUE(HasCdTrackExtension("cdda://sr0/Track01.CdA"));
}

} // namespace
} // namespace quillmere::conversion
