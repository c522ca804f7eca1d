// The UDF bridge read by third-party readers: udfinfo (udftools) and 7-Zip, on images that hold
// only the UDF structures and the file data, at block 0 and appended after earlier sessions.

#include "UdfTestTools.h"
#include "image/UdfBridge.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace quillmere;
using namespace quillmere::image;
using namespace quillmere::test;
namespace fs = std::filesystem;

namespace {

class UdfInterop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!HaveTool("udfinfo") || !HaveTool("7z"))
            GTEST_SKIP() << "udfinfo or 7z missing";
        m_folder = fs::path(::testing::TempDir()) /
                   ("udf-interop-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_folder);
        fs::create_directories(m_folder / "source");
    }
    void TearDown() override
    {
        if (!m_folder.empty())
            fs::remove_all(m_folder);
    }

    void AddFile(const std::string& relative, size_t size, unsigned seed)
    {
        WriteRandomFile(m_folder / "source" / relative, size, seed);
    }

    fs::path BuildImage(uint32_t base)
    {
        const fs::path out = m_folder / "image.udf";
        BuildUdfOnlyImage(m_folder / "source", base, out);
        return out;
    }

    void ExpectExtractionEqualsSource(const fs::path& image)
    {
        const fs::path out = m_folder / "extracted";
        int status = -1;
        const std::string log =
            RunTool("7z x -tudf -y -o'" + out.string() + "' '" + image.string() + "'", &status);
        ASSERT_EQ(status, 0) << log;
        EXPECT_EQ(log.find("WARNING"), std::string::npos) << log;
        size_t compared = 0;
        for (const fs::directory_entry& entry :
             fs::recursive_directory_iterator(m_folder / "source")) {
            const fs::path relative = fs::relative(entry.path(), m_folder / "source");
            // 7-Zip puts the volume label folder first when the image has one.
            fs::path extracted = out / relative;
            ASSERT_TRUE(fs::exists(extracted)) << relative << "\n" << log;
            if (entry.is_regular_file()) {
                EXPECT_EQ(ReadWholeFile(extracted), ReadWholeFile(entry.path())) << relative;
                ++compared;
            }
        }
        EXPECT_GT(compared, 0u);
    }

    fs::path m_folder;
};

} // namespace

TEST_F(UdfInterop, UdfinfoAndSevenZipReadTheTree)
{
    AddFile("readme.txt", 1234, 1);
    AddFile("Empty", 0, 2);
    AddFile("Sub/Inner/deep.bin", 70000, 3);
    AddFile("Sub/\xc3\xa9t\xc3\xa9.dat", 2048, 4);
    AddFile("Sub/exact-block.bin", 65536, 5);
    AddFile(std::string(140, 'n') + ".txt", 10, 6);
    const fs::path image = BuildImage(0);

    int status = -1;
    const std::string info = RunTool("udfinfo '" + image.string() + "'", &status);
    EXPECT_EQ(status, 0) << info;
    EXPECT_NE(info.find("label=QUILLMERE_UDF_INTEROP_TEST"), std::string::npos) << info;
    EXPECT_NE(info.find("udfrev=1.50"), std::string::npos) << info;
    EXPECT_NE(info.find("numfiles=6"), std::string::npos) << info;
    EXPECT_NE(info.find("numdirs=3"), std::string::npos) << info;

    const std::string list = RunTool("7z l -tudf '" + image.string() + "'", &status);
    EXPECT_EQ(status, 0) << list;
    EXPECT_NE(list.find("Sub/Inner/deep.bin"), std::string::npos) << list;
    EXPECT_NE(list.find(std::string(123, 'n') + ".txt"), std::string::npos) << list;

    // The shortened name is the only one that differs from the source.
    fs::rename(m_folder / "source" / (std::string(140, 'n') + ".txt"),
               m_folder / "source" / (std::string(123, 'n') + ".txt"));
    ExpectExtractionEqualsSource(image);
}

TEST_F(UdfInterop, AppendedSessionReadsLikeOneAtBlockZero)
{
    AddFile("a.txt", 5000, 7);
    AddFile("Folder/b.bin", 300000, 8);
    const uint32_t base = 20000;
    const fs::path image = BuildImage(base);

    int status = -1;
    const std::string info = RunTool(
        "udfinfo --startblock=" + std::to_string(base) + " '" + image.string() + "'", &status);
    EXPECT_EQ(status, 0) << info;
    EXPECT_NE(info.find("label=QUILLMERE_UDF_INTEROP_TEST"), std::string::npos) << info;
    EXPECT_NE(info.find("numfiles=2"), std::string::npos) << info;
    EXPECT_NE(info.find("startblock=" + std::to_string(base)), std::string::npos) << info;
    // Every structure where the session really is: recognition, both sequences, the
    // integrity descriptor, the anchors and the partition behind the first anchor.
    for (const char* line :
         {"start=20016, blocks=3, type=VRS", "start=20032, blocks=16, type=MVDS",
          "start=20048, blocks=16, type=RVDS", "start=20064, blocks=1, type=LVID",
          "start=20256, blocks=1, type=ANCHOR", "start=20257, blocks="})
        EXPECT_NE(info.find(line), std::string::npos) << line << "\n" << info;
    EXPECT_EQ(info.find("Warning"), std::string::npos) << info;
    // 7-Zip reads a plain file from block 0 only; that the partition's bytes equal those of
    // the same image at block 0 is checked by the unit tests.
}
