// The SG_IO back end against a real kernel driver: a QEMU guest runs our static probe on its
// emulated CD-ROM (SCSI and ATAPI models) and prints what each command returned.

#include "QemuGuest.h"
#include "ProbeLines.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using quillmere::test::HaveTool;
using quillmere::test::QemuGuestCommand;
using namespace quillmere::test::probe;

class SgIoGuest : public ::testing::TestWithParam<std::string>
{
};

TEST_P(SgIoGuest, ReadsIdentifiesAndEjectsThroughDevSr0)
{
    for (const char* tool : {"qemu-system-x86_64", "genisoimage", "timeout"}) {
        if (!HaveTool(tool))
            GTEST_SKIP() << tool << " is not installed";
    }
    const fs::path guest = fs::path(QUILLMERE_BINARY_DIR) / "qemu-guests" / "sgio";
    const std::string script =
        std::string(QUILLMERE_SOURCE_DIR) + "/tests/drive/qemu/make-sgio-guest.sh";
    if (RunShell(script + " '" + guest.string() + "' '" + QUILLMERE_SGIO_PROBE + "'") != 0)
        GTEST_SKIP() << "no guest kernel could be prepared (offline?)";

    const fs::path folder = fs::temp_directory_path() /
                            ("quillmere-sgio-" + GetParam() + "-" + std::to_string(::getpid()));
    const fs::path image = folder / "probe.iso";
    ASSERT_TRUE(MakeDataCd(folder, "PROBE", "a small file on a data CD\n", image));
    const uint64_t sectors = fs::file_size(image) / 2048;

    // The disc in the first drive, an empty second drive on the same bus.
    const std::string drive =
        GetParam() == "scsi"
            ? "-device virtio-scsi-pci,id=scsi0 -drive if=none,id=cd0,file=" + image.string() +
                  ",media=cdrom,format=raw,readonly=on -device "
                  "scsi-cd,bus=scsi0.0,scsi-id=0,drive=cd0 -drive if=none,id=cd1,media=cdrom "
                  "-device scsi-cd,bus=scsi0.0,scsi-id=1,drive=cd1"
            : "-drive if=ide,index=0,file=" + image.string() +
                  ",media=cdrom,format=raw,readonly=on -drive if=ide,index=1,media=cdrom";
    const fs::path log = folder / "console.log";
    RunShell(QemuGuestCommand(guest, drive, log, 60));
    const std::string console = ConsoleText(log);
    fs::remove_all(folder);
    ASSERT_NE(console.find("PROBE-END"), std::string::npos) << console;

    auto probe = ParseProbeLines(console);
    SCOPED_TRACE(console.substr(console.find("PROBE-BEGIN")));
    EXPECT_TRUE(probe["INIT"].ok);
    EXPECT_EQ(Field(probe["INIT"], "backend"), "SG_IO");
    EXPECT_NE(probe["INIT"].details.find(",sr0: QEMU"), std::string::npos);

    EXPECT_TRUE(probe["INQUIRY"].ok);
    EXPECT_EQ(Field(probe["INQUIRY"], "vendor"), "[QEMU");

    EXPECT_TRUE(probe["GET-CONFIGURATION"].ok);
    EXPECT_EQ(Field(probe["GET-CONFIGURATION"], "profile"), "0008");
    EXPECT_EQ(Field(probe["GET-CONFIGURATION"], "medium"), "1");

    EXPECT_TRUE(probe["READ-DISC-INFORMATION"].ok);
    EXPECT_EQ(Field(probe["READ-DISC-INFORMATION"], "status"), "2");
    EXPECT_EQ(Field(probe["READ-DISC-INFORMATION"], "sessions"), "1");

    EXPECT_TRUE(probe["READ-TOC"].ok);
    EXPECT_EQ(Field(probe["READ-TOC"], "first"), "1");
    EXPECT_EQ(Field(probe["READ-TOC"], "track1"), "0");
    EXPECT_EQ(Field(probe["READ-TOC"], "leadoutnumber"), "170"); // AAh
    EXPECT_EQ(Field(probe["READ-TOC"], "leadout"), std::to_string(sectors));

    EXPECT_TRUE(probe["READ10"].ok);
    EXPECT_EQ(Field(probe["READ10"], "type"), "1");
    EXPECT_EQ(Field(probe["READ10"], "id"), "CD001");
    EXPECT_EQ(Field(probe["READ10"], "volume"), std::to_string(sectors));
    EXPECT_EQ(Field(probe["VOLUME-SIZE"], "blocks"), std::to_string(sectors));

    // Unsupported by the emulated drive: a check condition carried back with its sense.
    EXPECT_FALSE(probe["READ-TRACK-INFORMATION"].ok);
    EXPECT_EQ(Field(probe["READ-TRACK-INFORMATION"], "sense"), "5/20/00");
    EXPECT_EQ(Field(probe["READ-TRACK-INFORMATION"], "code"), "2000");

    EXPECT_TRUE(probe["EJECT"].ok);
    EXPECT_TRUE(probe["AFTER-EJECT"].ok);
    EXPECT_EQ(Field(probe["AFTER-EJECT"], "sense"), "2/3A/00");
    EXPECT_EQ(Field(probe["AFTER-EJECT"], "medium"), "0");

    ASSERT_TRUE(probe.count("EMPTY-DRIVE"));
    EXPECT_TRUE(probe["EMPTY-DRIVE"].ok);
    EXPECT_EQ(Field(probe["EMPTY-DRIVE"], "sense"), "2/3A/00");
    EXPECT_EQ(Field(probe["EMPTY-DRIVE"], "medium"), "0");
    EXPECT_EQ(Field(probe["EMPTY-DRIVE"], "free"), "0");
}

// The names end up in the temporary folder's name, and "scsi" selects the virtio SCSI drives; the
// other value gets the IDE ones.
INSTANTIATE_TEST_SUITE_P(DriveModels, SgIoGuest, ::testing::Values("scsi", "atapi"));

} // namespace
