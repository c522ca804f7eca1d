// What the virtual recorder exports reads in the tools people use: a two-session data CD in
// isoinfo and xorriso, an audio CD's BIN/CUE in cd-info.

#include "CdTextPacks.h"
#include "DriveHost.h"
#include "TestSupport.h"

#include <cstdio>
#include <fstream>
#include <sstream>

using namespace vdrive_test;
using quillmere::vdrive::MediumKind;

namespace {

std::string Shell(const std::string& command, int* exitCode = nullptr)
{
    const auto result = quillmere::test::ShellWithErrors(command);
    if (exitCode)
        *exitCode = result.status;
    return result.output;
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}

// Blocks go out in order, at most 32 a command: 70 blocks as 32, 32 and 6. The drive takes a block
// only at a track's next writable address, so the order matters. A failed ASSERT leaves this
// helper only; the calling test runs on.
void WriteImage(DriveHost& host, int32_t address, const std::vector<uint8_t>& image)
{
    ASSERT_EQ(image.size() % 2048, 0u);
    const uint32_t blocks = uint32_t(image.size() / 2048);
    for (uint32_t done = 0; done < blocks;) {
        const uint16_t count = uint16_t(std::min<uint32_t>(32, blocks - done));
        const Reply reply =
            host.Write(address + int32_t(done), count,
                       std::span(image).subspan(size_t(done) * 2048, count * 2048u));
        ASSERT_TRUE(reply.Good()) << reply.sense;
        done += count;
    }
}

// A blank CD-R and the write parameters page set as given (write type, track mode, block type).
std::unique_ptr<VirtualRecorder> LoadCdR(const TemporaryFolder& folder, uint8_t writeType,
                                         uint8_t trackMode, uint8_t blockType)
{
    auto recorder = OpenRecorder(folder);
    EXPECT_TRUE(recorder->Insert(MediumKind::CdR).Ok());
    // This host ends with the function, but the page it edits stays with the recorder for the host
    // the test makes later.
    DriveHost host(*recorder);
    (void)host.TestUnitReady();
    EXPECT_TRUE(host.EditWriteParameters([&](std::span<uint8_t> page) {
                        page[2] = writeType;
                        page[3] = trackMode;
                        page[4] = blockType;
                    })
                    .Good());
    return recorder;
}

TEST(ExportInterop, TwoSessionDataCdReadsInIsoinfoAndXorriso)
{
    TemporaryFolder folder;
    // Track-at-once with 2048-byte data blocks. The two top bits of 0xC4 are the multi-session
    // field and allow a next session; the low digit is the track mode.
    auto recorder = LoadCdR(folder, 0x01, 0xC4, 0x08);
    DriveHost host(*recorder);

    const std::string tree1 = folder.File("one");
    const std::string tree2 = folder.File("two");
    std::filesystem::create_directories(tree1);
    std::filesystem::create_directories(tree2);
    WriteText(tree1 + "/FIRST.TXT", "written in the first session\n");
    WriteText(tree2 + "/SECOND.TXT", "written in the second session\n");
    int code = 0;
    // The first session comes from the image engine, the second from genisoimage, which adds
    // to what it reads of the first (-M) at the next writable address (-C).
    const std::string built = Shell(
        QUILLMERE_CLI " image -o " + folder.File("s1.iso") + " --volume FIRST " + tree1, &code);
    ASSERT_EQ(code, 0) << built;
    WriteImage(host, 0, ReadFile(folder.File("s1.iso")));
    ASSERT_TRUE(host.Close(1, 1).Good());
    ASSERT_TRUE(host.Close(2, 0).Good());

    // 0xFF asks for the track not yet begun; bytes 12 to 15 hold its next writable address, which
    // already lies past the first session's lead-out, the next lead-in and the pregap.
    const uint32_t next = host.TrackInformation(0xFF).U32(12);
    ASSERT_TRUE(recorder->Export(folder.File("previous.iso")).Ok());
    Shell("genisoimage -quiet -R -C 0," + std::to_string(next) + " -M " +
              folder.File("previous.iso") + " -o " + folder.File("s2.iso") + " " + tree2,
          &code);
    ASSERT_EQ(code, 0);
    // genisoimage numbered the extents for a start at next, so the image is right only when it is
    // written at exactly that address.
    WriteImage(host, int32_t(next), ReadFile(folder.File("s2.iso")));
    // Clears the multi-session bits before the close, since they are read when the session is
    // closed; this makes the close final, and the status below says complete. The session close
    // also closes track 2, which is still open.
    ASSERT_TRUE(host.EditWriteParameters([](std::span<uint8_t> page) { page[3] = 0x04; }).Good());
    ASSERT_TRUE(host.Close(2, 0).Good());
    // The command line tool is another process that finds the disc through the state folder, so
    // this one lets go of it first; host refers to the recorder and must not be used from here on.
    recorder.reset();

    const std::string image = folder.File("disc.iso");
    const std::string output =
        Shell("QUILLMERE_VDRIVE_DIR=" + folder.Path() + " " QUILLMERE_CLI " vdrive export " + image,
              &code);
    ASSERT_EQ(code, 0) << output;
    const std::string status =
        Shell("QUILLMERE_VDRIVE_DIR=" + folder.Path() + " " QUILLMERE_CLI " vdrive status");
    EXPECT_NE(status.find("disc status: complete"), std::string::npos) << status;
    EXPECT_NE(status.find("session 2 track 2: start " + std::to_string(next)), std::string::npos)
        << status;

    // Block numbers in the exported file equal disc addresses, so -T with the second session's
    // start finds that session's volume descriptors. FIRST.TXT sits under /one because the image
    // engine keeps the directory it was given, while genisoimage puts the contents of its
    // directory in the root.
    const std::string latest = Shell("isoinfo -f -i " + image + " -T " + std::to_string(next));
    EXPECT_NE(latest.find("/one/FIRST.TXT"), std::string::npos) << latest;
    EXPECT_NE(latest.find("/SECOND.TXT"), std::string::npos) << latest;
    EXPECT_NE(Shell("isoinfo -d -i " + image).find("Volume id: FIRST"), std::string::npos);
    const std::string first = Shell("isoinfo -J -f -i " + image);
    EXPECT_NE(first.find("/one/FIRST.TXT"), std::string::npos) << first;
    EXPECT_EQ(first.find("/SECOND.TXT"), std::string::npos) << first;
    const std::string extracted =
        Shell("isoinfo -R -i " + image + " -T " + std::to_string(next) + " -x /SECOND.TXT");
    EXPECT_EQ(extracted, "written in the second session\n");
    const std::string xorriso =
        Shell("xorriso -abort_on FAILURE -load sbsector " + std::to_string(next) + " -indev " +
                  image + " -find / -type f",
              &code);
    EXPECT_EQ(code, 0) << xorriso;
    EXPECT_NE(xorriso.find("'/one/FIRST.TXT'"), std::string::npos) << xorriso;
    EXPECT_NE(xorriso.find("'/SECOND.TXT'"), std::string::npos) << xorriso;
}

TEST(ExportInterop, AudioCdWithCdTextReadsInCdInfoWithPregapsAndLengths)
{
    TemporaryFolder folder;
    auto recorder = LoadCdR(folder, 0x02, 0x00, 0x00);
    DriveHost host(*recorder);
    // Eight bytes an entry, the time in the last three. Time minus 150 blocks is the address:
    // 00:17:25 is 17 * 75 + 25 - 150 = 1150, and the lead-out 46 * 75 - 150 = 3300.
    const uint8_t sheet[] = {
        0x01, 0x00, 0x00, 0x41, 0x00, 0x00, 0x00, 0x00, // lead-in with CD-Text in R-W
        0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, //
        0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, // track 1 at 00:02:00
        0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x11, 0x19, // pregap of track 2 at 00:17:25
        0x01, 0x02, 0x01, 0x00, 0x00, 0x00, 0x13, 0x19, // track 2 at 00:19:25
        0x01, 0x03, 0x01, 0x00, 0x00, 0x00, 0x1E, 0x00, // track 3 without pregap at 00:30:00
        0x01, 0xAA, 0x01, 0x01, 0x00, 0x00, 0x2E, 0x00, // lead-out at 00:46:00
    };
    ASSERT_TRUE(host.SendOut({0x5D, 0, 0, 0, 0, 0, 0, 0, sizeof sheet, 0}, sheet).Good());
    // The lead-in, from the start time in the ATIP, carries the packs over and over.
    std::vector<uint8_t> packs;
    uint8_t sequence = 0;
    // The first text is the disc's, the others those of tracks 1 to 3. DecodePacks stops at a
    // sequence number it has met before, so the performer packs must count on from the title
    // packs.
    AddPacks(packs, 0x80, {"Virtual Album", "Opening", "Middle", "Closing"}, sequence);
    AddPacks(packs, 0x81, {"The Emulators", "", "", "Guest"}, sequence);
    const std::vector<uint8_t> round = ToSubchannel(packs);
    const Reply atip = host.Toc(4, true);
    // Times from 90 minutes on mean negative addresses: 97:26:66 is 436500 + 1950 + 66 - 450150 =
    // -11634.
    const int32_t leadIn = atip.data[8] * 4500 + atip.data[9] * 75 + atip.data[10] - 450150;
    ASSERT_EQ(leadIn, -11634);
    for (int32_t address = leadIn; address < -150;) {
        const uint16_t count = uint16_t(std::min(640, -150 - address));
        std::vector<uint8_t> blocks;
        for (int32_t i = 0; i < count; ++i) {
            // Counting from the lead-in's start keeps the round unbroken across two writes, whose
            // 640 blocks need not be a multiple of it.
            const size_t frame = size_t(address + i - leadIn) % (round.size() / 96);
            blocks.insert(blocks.end(), round.begin() + long(frame * 96),
                          round.begin() + long(frame * 96 + 96));
        }
        ASSERT_TRUE(host.Write(address, count, blocks).Good());
        address += count;
    }
    for (int32_t address = -150; address < 3300;) {
        const uint16_t count = uint16_t(std::min(27, 3300 - address));
        ASSERT_TRUE(host.Write(address, count, Pattern(address, count, 2352)).Good());
        address += count;
    }
    // Flushing ends the recording: the drive adds the tracks and their texts to the disc and
    // closes the session, so no close command follows.
    ASSERT_TRUE(host.SynchronizeCache().Good());

    std::vector<std::string> written;
    ASSERT_TRUE(recorder->Export(folder.File("audio"), &written).Ok());
    ASSERT_EQ(written.size(), 2u);
    const std::vector<uint8_t> bin = ReadFile(folder.File("audio.bin"));
    // The BIN starts at address 0: the pregap of track 1 is left out, that of track 2 is in.
    ASSERT_EQ(bin.size(), 3300u * 2352);
    EXPECT_TRUE(std::equal(bin.begin(), bin.end(), Pattern(0, 3300, 2352).begin()));
    const std::string cue = Shell("cat " + folder.File("audio.cue"));
    // CUE times count from the start of the BIN: address 1150 is 00:15:25 and 1300 is 00:17:25.
    EXPECT_NE(
        cue.find(
            "TRACK 02 AUDIO\n    TITLE \"Middle\"\n    INDEX 00 00:15:25\n    INDEX 01 00:17:25"),
        std::string::npos)
        << cue;

    int code = 0;
    const std::string info = Shell("cd-info --no-header --no-device-info --no-cddb -A --cue-file " +
                                       folder.File("audio.cue"),
                                   &code);
    ASSERT_EQ(code, 0) << info;
    // cd-info lists each track's start (index 1) and the lead-out.
    EXPECT_NE(info.find("CD-ROM Track List (1 - 3)"), std::string::npos) << info;
    EXPECT_NE(info.find("  1: 00:02:00  000000 audio"), std::string::npos) << info;
    EXPECT_NE(info.find("  2: 00:19:25  001300 audio"), std::string::npos) << info;
    EXPECT_NE(info.find("  3: 00:30:00  002100 audio"), std::string::npos) << info;
    EXPECT_NE(info.find("170: 00:46:00  003300 leadout"), std::string::npos) << info;
    const std::string text = Shell("cd-info --no-header --no-device-info --no-cddb --cue-file " +
                                   folder.File("audio.cue"));
    EXPECT_NE(text.find("CD-TEXT for Disc:\n\tTITLE: Virtual Album\n\tPERFORMER: The Emulators"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("CD-TEXT for Track  3:\n\tTITLE: Closing\n\tPERFORMER: Guest"),
              std::string::npos)
        << text;
}

TEST(VdriveCommand, UsageErrorsAndStatusOfAnEmptyDrive)
{
    TemporaryFolder folder;
    const std::string cli = "QUILLMERE_VDRIVE_DIR=" + folder.Path() + " " QUILLMERE_CLI " vdrive ";
    int code = 0;
    EXPECT_NE(Shell(cli + "status", &code).find("medium: none"), std::string::npos);
    EXPECT_EQ(code, 0);
    struct Case
    {
        const char* arguments;
        int exitCode;
        const char* says;
    };
    // The cases share one state folder and run in order. Export fails for want of a medium because
    // the insert comes later, and the last two leave the fault and the disc that the status below
    // shows. Bad usage exits with 2, a failed command with 1.
    for (const Case& c :
         {Case{"insert floppy", 2, "unknown medium \"floppy\""},
          Case{"fault write:0", 2, "expected write:N"}, Case{"set pacing=fast", 2, "usage:"},
          Case{"", 2, "usage:"}, Case{"export /nonexistent/dir/out", 1, "no medium"},
          Case{"fault busy:2", 0, "armed busy:2"}, Case{"insert dvd-rw-ro", 0, "inserted"}}) {
        const std::string output = Shell(cli + c.arguments, &code);
        EXPECT_EQ(code, c.exitCode) << c.arguments << ": " << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << c.arguments << ": " << output;
    }
    const std::string status = Shell(cli + "status");
    EXPECT_NE(status.find("medium: DVD-RW (profile 0013h)"), std::string::npos) << status;
    // The count is still whole: inserting a medium and asking for the status have not used it up.
    EXPECT_NE(status.find("busy:2"), std::string::npos) << status;
}

} // namespace
