// Two sessions burnt on the virtual recorder with the UDF bridge, the second importing the
// first and adding a boot image: the last session reads in udfinfo and xorriso like an image at
// block 0, with the file of the first session in its tree.

#include "BootSector.h"
#include "BurntDisc.h"
#include "UdfTestBytes.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace quillmere::test;

namespace {

class UdfMultisession : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        for (const char* tool : {"udfinfo", "xorriso"})
            if (!HaveTool(tool))
                GTEST_SKIP() << tool << " missing";
        m_folder = fs::path(::testing::TempDir()) /
                   ("udf-sessions-" + std::to_string(::getpid()) + "-" + GetParam());
        fs::remove_all(m_folder);
        WriteRandomFile(m_folder / "one" / "first.bin", 100000, 1);
        WriteRandomFile(m_folder / "two" / "second.txt", 7000, 2);
        std::ofstream(m_folder / "boot.img", std::ios::binary) << BootImageBytes(2048);
    }
    void TearDown() override
    {
        if (!m_folder.empty())
            fs::remove_all(m_folder);
    }
    fs::path m_folder;
};

} // namespace

TEST_P(UdfMultisession, LastSessionCarriesBothSessionsFilesAndItsBootImage)
{
    const BurntDisc disc = BurnTwoSessions(m_folder, GetParam(), m_folder / "one", m_folder / "two",
                                           m_folder / "boot.img");
    ASSERT_TRUE(disc.ok) << disc.log;
    const bool grownInPlace = std::string(GetParam()) == "dvd+rw";
    EXPECT_EQ(grownInPlace, disc.lastSessionStart == 0) << disc.log;
    const std::string start = std::to_string(disc.lastSessionStart);

    int status = -1;
    const std::string info =
        RunTool("udfinfo " + (grownInPlace ? std::string() : "--startblock=" + start + " ") + "'" +
                    disc.image.string() + "'",
                &status);
    EXPECT_EQ(status, 0) << info;
    EXPECT_NE(info.find("numfiles=2"), std::string::npos) << info;
    EXPECT_NE(info.find("numdirs=3"), std::string::npos) << info;
    // Anchors point at the newest session's volume descriptors.
    EXPECT_EQ(info.find("different location"), std::string::npos) << info;

    if (grownInPlace && HaveTool("7z")) {
        // Read from block 0, as 7-Zip reads a file, the volume leads to the newest tree.
        const std::string bytes =
            RunTool("{ 7z x -so -tudf '" + disc.image.string() + "' one/first.bin 2>/dev/null; }");
        EXPECT_EQ(bytes, ReadWholeFile(m_folder / "one" / "first.bin"));
    }

    const std::string load = grownInPlace ? "" : " -load sbsector " + start;
    const std::string report = RunTool("xorriso -indev '" + disc.image.string() + "'" + load +
                                           " -report_el_torito plain -find / -type f",
                                       &status);
    EXPECT_NE(report.find("'/one/first.bin'"), std::string::npos) << report;
    EXPECT_NE(report.find("'/two/second.txt'"), std::string::npos) << report;
    EXPECT_NE(report.find("El Torito boot img :   1  BIOS  y   none"), std::string::npos) << report;
    // The catalog the last session's boot record names lies in that session.
    std::ifstream in(disc.image, std::ios::binary);
    auto sector = [&](uint64_t n) {
        std::vector<uint8_t> bytes(2048);
        in.seekg(std::streamoff(n * 2048));
        in.read(reinterpret_cast<char*>(bytes.data()), 2048);
        return bytes;
    };
    const uint32_t catalogSector = Le32(sector(disc.lastSessionStart + 17), 71);
    EXPECT_GT(catalogSector, disc.lastSessionStart + 17);
    const std::vector<uint8_t> boot = sector(Le32(sector(catalogSector), 40));
    EXPECT_EQ(std::string(boot.begin(), boot.end()), BootImageBytes(2048));
}

// A first session without UDF has file data at sector 256, where the anchor of a volume grown in
// place would go: the data stays as it was.
TEST_P(UdfMultisession, DataOfAnEarlierSessionAtTheAnchorSectorStays)
{
    WriteRandomFile(m_folder / "one" / "first.bin", 900000, 3); // sectors 150 to about 590
    const BurntDisc disc = BurnTwoSessions(m_folder, GetParam(), m_folder / "one", m_folder / "two",
                                           m_folder / "boot.img", false);
    ASSERT_TRUE(disc.ok) << disc.log;
    const std::string load = disc.lastSessionStart == 0
                                 ? ""
                                 : " -load sbsector " + std::to_string(disc.lastSessionStart);
    const fs::path out = m_folder / "first.out";
    int status = -1;
    const std::string log =
        RunTool("xorriso -indev '" + disc.image.string() + "'" + load +
                    " -osirrox on -extract /one/first.bin '" + out.string() + "'",
                &status);
    ASSERT_EQ(status, 0) << log;
    EXPECT_EQ(ReadWholeFile(out), ReadWholeFile(m_folder / "one" / "first.bin"));
}

INSTANTIATE_TEST_SUITE_P(Media, UdfMultisession, ::testing::Values("dvd+r", "dvd+rw"));
