/*
 * Checks that wave files are created under free names and that clean-up removes those files and
 * nothing else. Each folder test works in a temporary directory of its own, where CreateClosed
 * takes a file through creation, writing and closing and returns its path for later removal or
 * comparison. Two further tests call free functions, one cutting long names and one listing
 * missing decoder support.
 */
#include "audio/conversion/WavTempFolder.h"

#include "ConversionTestSupport.h"
#include "audio/conversion/DecoderSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace quillmere::conversion {
namespace {

// Failures are recorded with EXPECT because GoogleTest's ASSERT macros need a function returning
// void. If creation fails, the caller gets an empty path and its own comparison fails too.
std::filesystem::path CreateClosed(WavTempFolder& folder, const std::string& stem)
{
    auto created = folder.Create(stem);
    EXPECT_TRUE(created) << (created ? "" : created.GetError().message);
    if (!created)
        return {};
    EXPECT_TRUE(::write(created->descriptor, "data", 4) == 4);
    EXPECT_TRUE(folder.Close(*created));
    return created->path;
}

TEST(WavTempFolder, EveryOutputGetsANameOfItsOwn)
{
    testing::TempDir dir;
    testing::WriteBytes(dir / "song.wav", {1, 2, 3}); // the user's own file
    WavTempFolder folder(dir.Path());
    // The plain name is taken by the user's file, so numbering starts at 2. An empty stem falls
    // back to "track".
    EXPECT_EQ(CreateClosed(folder, "song"), dir / "song (2).wav");
    EXPECT_EQ(CreateClosed(folder, "song"), dir / "song (3).wav");
    EXPECT_EQ(CreateClosed(folder, "other"), dir / "other.wav");
    EXPECT_EQ(CreateClosed(folder, ""), dir / "track.wav");
    EXPECT_EQ(testing::ReadBytes(dir / "song.wav"), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(WavTempFolder, CreatesAMissingFolder)
{
    testing::TempDir dir;
    WavTempFolder folder(dir / "a" / "b");
    EXPECT_EQ(CreateClosed(folder, "x"), dir / "a" / "b" / "x.wav");
}

TEST(WavTempFolder, DeletesOnlyTheFilesItCreated)
{
    testing::TempDir dir;
    testing::WriteBytes(dir / "mine.wav", {9});
    WavTempFolder folder(dir.Path());
    const auto kept = CreateClosed(folder, "kept");
    const auto replaced = CreateClosed(folder, "replaced");
    const auto removed = CreateClosed(folder, "removed");
    // The user replaces one of ours with a file of their own of the same name.
    std::filesystem::remove(replaced);
    testing::WriteBytes(replaced, {7});
    EXPECT_TRUE(folder.Remove(removed));
    EXPECT_FALSE(std::filesystem::exists(removed));
    EXPECT_FALSE(folder.Remove(dir / "mine.wav")) << "not ours";
    // Three were created and one removed. The replaced file still counts, since its path has not
    // been looked at again.
    EXPECT_EQ(folder.CreatedFiles().size(), 2u);

    // Deletes "kept" and leaves "replaced", which has the same path but is no longer the file that
    // was created. The list is emptied nonetheless.
    EXPECT_EQ(folder.DeleteCreatedFiles(), 1u);
    EXPECT_FALSE(std::filesystem::exists(kept));
    EXPECT_EQ(testing::ReadBytes(replaced), (std::vector<uint8_t>{7}));
    EXPECT_EQ(testing::ReadBytes(dir / "mine.wav"), (std::vector<uint8_t>{9}));
    EXPECT_TRUE(folder.CreatedFiles().empty());
}

TEST(WavTempFolder, LongStemsAreCutAtACharacterBoundary)
{
    std::string stem;
    for (int i = 0; i < 200; ++i)
        stem += "\xC3\xA9"; // é, two bytes each
    const std::string cut = OutputStem(stem);
    // 255 bytes is the usual limit for a file name. The longest suffix takes 12 of them, so at
    // most 243 remain for the stem.
    EXPECT_LE(cut.size() + std::string(" (99999).wav").size(), 255u);
    // Every character here is two bytes long, so an odd length would mean half a character at the
    // end.
    EXPECT_EQ(cut.size() % 2, 0u);
    EXPECT_EQ(OutputStem("short"), "short");
}

TEST(DecoderSupport, EveryOfferedFormatCanBeRead)
{
    // MP1, Musepack and Monkey's Audio cannot be made with ffmpeg here, so their conversion is
    // not tried; their demuxers and decoders must be linked in nonetheless.
    EXPECT_EQ(MissingFormatSupport(), std::vector<std::string>{});
}

} // namespace
} // namespace quillmere::conversion
