// The UDF bridge mounted by the Linux kernel's udf driver in a QEMU guest: every file's bytes
// and modification time as the source, for an image at block 0 and for one appended after
// earlier sessions.

#include "BootSector.h"
#include "BurntDisc.h"
#include "EngineImage.h"
#include "UdfTestTools.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace quillmere::test;

namespace {

class UdfKernel : public ::testing::TestWithParam<uint32_t>
{
protected:
    void SetUp() override
    {
        m_folder = fs::path(::testing::TempDir()) /
                   ("udf-kernel-" + std::to_string(::getpid()) + "-" + std::to_string(GetParam()));
        fs::remove_all(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }
    fs::path m_folder;
};

} // namespace

TEST_P(UdfKernel, MountsAndReadsEveryFile)
{
    const uint32_t base = GetParam();
    const fs::path source = m_folder / "source";
    WriteRandomFile(source / "readme.txt", 1234, 1);
    WriteRandomFile(source / "Sub" / "Inner" / "deep.bin", 300000, 2);
    WriteRandomFile(source / "Sub" / "\xc3\xa9t\xc3\xa9.dat", 4096, 3);
    WriteRandomFile(source / "empty", 0, 4);
    const fs::path image = m_folder / "image.udf";
    BuildUdfOnlyImage(source, base, image);

    const std::string console = RunUdfGuest(image, base);
    if (console.empty())
        GTEST_SKIP() << "no QEMU guest here (qemu or the kernel package missing)";
    ASSERT_NE(console.find("UDF-GUEST-MOUNTED"), std::string::npos) << console;
    EXPECT_EQ(GuestMd5s(console), Md5Tree(source)) << console;
    EXPECT_NE(console.find("DIR ./Sub/Inner"), std::string::npos) << console;
    // The driver mounts without complaint (it logs "UDF-fs: warning" or "error" otherwise).
    EXPECT_EQ(console.find("UDF-fs: warning"), std::string::npos) << console;
    EXPECT_EQ(console.find("UDF-fs: error"), std::string::npos) << console;
}

INSTANTIATE_TEST_SUITE_P(AtBlockZeroAndAppended, UdfKernel, ::testing::Values(0u, 3000u));

// The bridge of a whole image (ISO 9660, Joliet, UDF and a boot image) as the engine writes
// it for a disc, at block 0 and appended as a later session.
TEST_P(UdfKernel, MountsTheBridgeOfAWholeImage)
{
    const uint32_t base = GetParam();
    const fs::path source = m_folder / "source";
    WriteRandomFile(source / "Data" / "one.txt", 4321, 5);
    WriteRandomFile(source / "Data" / "Two" / "three.bin", 200000, 6);
    WriteRandomFile(source / "Data" / (std::string(150, 'x') + ".txt"), 10, 7);
    const timespec times[2] = {{981173107, 0}, {981173106, 500000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (source / "Data" / "one.txt").c_str(), times, 0), 0);
    EngineImage engine;
    ASSERT_TRUE(engine.Add(source / "Data"));
    ASSERT_TRUE(engine.Prepare()) << engine.State().layoutError;
    const fs::path disc = m_folder / "disc.img";
    ASSERT_TRUE(engine.Write(disc, base, base > 0));

    const std::string console = RunUdfGuest(disc, base);
    if (console.empty())
        GTEST_SKIP() << "no QEMU guest here (qemu or the kernel package missing)";
    ASSERT_NE(console.find("UDF-GUEST-MOUNTED"), std::string::npos) << console;
    // The long name is recorded shortened to 127 characters, keeping its extension.
    fs::rename(source / "Data" / (std::string(150, 'x') + ".txt"),
               source / "Data" / (std::string(123, 'x') + ".txt"));
    EXPECT_EQ(GuestMd5s(console), Md5Tree(source)) << console;
    // Each File Entry carries its file's own modification time, not the recording's.
    EXPECT_NE(console.find("MTIME 981173106 ./Data/one.txt"), std::string::npos) << console;
    EXPECT_EQ(console.find("UDF-fs: warning"), std::string::npos) << console;
    EXPECT_EQ(console.find("UDF-fs: error"), std::string::npos) << console;
}

// A disc burnt in two sessions on the virtual recorder: the kernel mounts the last session
// (session= its start; a DVD+RW grown in place from block 0) and reads the imported file too.
class UdfKernelBurnt : public ::testing::TestWithParam<const char*>
{
};

TEST_P(UdfKernelBurnt, MountsTheLastSession)
{
    const fs::path folder = fs::path(::testing::TempDir()) /
                            ("udf-kernel-burnt-" + std::to_string(::getpid()) + "-" + GetParam());
    fs::remove_all(folder);
    WriteRandomFile(folder / "src" / "one" / "first.bin", 100000, 8);
    WriteRandomFile(folder / "src" / "two" / "second.txt", 7000, 9);
    std::ofstream(folder / "boot.img", std::ios::binary) << BootImageBytes(2048);
    const BurntDisc disc = BurnTwoSessions(folder, GetParam(), folder / "src" / "one",
                                           folder / "src" / "two", folder / "boot.img");
    ASSERT_TRUE(disc.ok) << disc.log;
    const std::string console = RunUdfGuest(disc.image, disc.lastSessionStart);
    if (console.empty()) {
        fs::remove_all(folder);
        GTEST_SKIP() << "no QEMU guest here (qemu or the kernel package missing)";
    }
    EXPECT_NE(console.find("UDF-GUEST-MOUNTED"), std::string::npos) << console;
    EXPECT_EQ(GuestMd5s(console), Md5Tree(folder / "src")) << console;
    fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Media, UdfKernelBurnt, ::testing::Values("dvd+r", "dvd+rw"));
