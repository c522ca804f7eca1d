// Images made with --boot boot in QEMU (software emulation, no network): the boot sector
// prints a marker to the serial port, without emulation and from a 1.44 MB diskette image, and
// from a bootable session appended at a start address above 0.

#include "BootSector.h"
#include "BurntDisc.h"
#include "EngineImage.h"
#include "UdfTestTools.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace quillmere;
using namespace quillmere::test;

namespace {

class BootInQemu : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!HaveTool("qemu-system-x86_64"))
            GTEST_SKIP() << "qemu-system-x86_64 missing";
        m_folder = fs::path(::testing::TempDir()) /
                   ("udf-boot-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        WriteRandomFile(m_folder / "Data" / "file.txt", 3000, 1);
    }
    void TearDown() override
    {
        if (!m_folder.empty())
            fs::remove_all(m_folder);
    }

    fs::path BootImage(size_t size)
    {
        const fs::path path = m_folder / ("boot-" + std::to_string(size) + ".img");
        std::ofstream(path, std::ios::binary) << BootImageBytes(size);
        return path;
    }

    // Boots the CD-ROM image and returns what reached the serial port: QEMU is stopped as soon
    // as the marker is there, or after 30 seconds.
    std::string Boot(const fs::path& image)
    {
        const fs::path log = m_folder / (image.filename().string() + ".serial");
        const std::string command =
            "timeout 30 qemu-system-x86_64 -accel tcg -nodefaults -display none -no-reboot "
            "-nic none -m 32 -boot d -serial file:'" +
            log.string() + "' -cdrom '" + image.string() +
            "' & pid=$!; for i in $(seq 300); do "
            "grep -q " +
            kBootMarker + " '" + log.string() +
            "' 2>/dev/null && break; sleep 0.1; "
            "done; kill $pid 2>/dev/null; wait $pid 2>/dev/null; true";
        RunTool(command);
        return ReadWholeFile(log);
    }

    fs::path m_folder;
};

} // namespace

TEST_F(BootInQemu, NoEmulationAndDisketteImagesBoot)
{
    for (size_t size : {size_t(2048), size_t(1474560)}) {
        const fs::path image = m_folder / ("boot-" + std::to_string(size) + ".iso");
        int status = -1;
        const std::string log = RunTool(
            std::string(QUILLMERE_CLI) + " image -o '" + image.string() + "' --udf --boot '" +
                BootImage(size).string() + "' '" + (m_folder / "Data").string() + "'",
            &status);
        ASSERT_EQ(status, 0) << log;
        EXPECT_NE(Boot(image).find(kBootMarker), std::string::npos) << size;
    }
}

TEST_F(BootInQemu, AppendedSessionBoots)
{
    EngineImage engine;
    ASSERT_TRUE(engine.Add(m_folder / "Data"));
    ASSERT_TRUE(SetBootImage(engine.State(), BootImage(2048).string()).Ok());
    ASSERT_TRUE(engine.Prepare());
    const fs::path disc = m_folder / "disc.img";
    // The BIOS reads the descriptors at sector 16 of the disc, where a disc grown in place
    // carries a copy of the newest session's; the catalog and the image are found by their
    // absolute sectors inside the appended session.
    ASSERT_TRUE(engine.Write(disc, 5000, true));
    EXPECT_NE(Boot(disc).find(kBootMarker), std::string::npos);
}

TEST_F(BootInQemu, DvdPlusRwGrownInPlaceBootsItsNewestSession)
{
    WriteRandomFile(m_folder / "One" / "old.txt", 100, 2);
    const BurntDisc disc =
        BurnTwoSessions(m_folder, "dvd+rw", m_folder / "One", m_folder / "Data", BootImage(2048));
    ASSERT_TRUE(disc.ok) << disc.log;
    EXPECT_NE(Boot(disc.image).find(kBootMarker), std::string::npos);
}
