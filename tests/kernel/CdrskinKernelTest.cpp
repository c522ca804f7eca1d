// cdrskin (libburn) records CDs on the virtual recorder through the Linux kernel's sr and sg
// drivers; the kernel reads back what the recorder holds.

#include "KernelGuest.h"

#include <gtest/gtest.h>
#include <regex>

using namespace quillmere::test;

namespace {

// The LBA cdrskin -toc gives for a track.
long TocStart(const std::string& toc, int track)
{
    std::smatch match;
    const std::regex line("track: +" + std::to_string(track) + " lba: +([0-9]+)");
    return std::regex_search(toc, match, line) ? std::stol(match[1]) : -1;
}

} // namespace

using CdrskinKernelTest = KernelGuestTest;

TEST_F(CdrskinKernelTest, DataAndAudioCdsReadBackThroughTheKernel)
{
    const std::string one =
        MakeIso(work, "one", {{"first.bin", PatternBytes(700000, 1)}, {"docs/a.txt", "first\n"}});
    WriteFile(work / "two.tree/second.bin", PatternBytes(300001, 2));
    const std::string pcm1 = PatternBytes(2352 * 300 + 1000, 3);
    const std::string pcm2 = PatternBytes(2352 * 320, 4); // at least 4 s
    WriteFile(work / "a.wav", WaveFile(pcm1));
    WriteFile(work / "b.wav", WaveFile(pcm2));

    const std::string console = Run(R"(
w=$work
# CD-R: a first session track-at-once left open, a second one grown onto it by xorriso.
insert cd-r
step tao1 cdrskin -v dev=/dev/sr0 -tao -multi $w/one.iso
msinfo() { cdrskin dev=/dev/sr0 -msinfo >$w/msinfo; }
step msinfo msinfo
reload
grow() { xorriso -as mkisofs -quiet -R -V two -C $(cat $w/msinfo) -M /dev/sr0 -o $w/two.iso $w/two.tree; }
step grow grow
step tao2 cdrskin -v dev=/dev/sr0 -tao -multi $w/two.iso
reload
toc() { cdrskin dev=/dev/sr0 -toc >$w/multi.toc; }
step toc toc
step multi-read1 readback multi1 0 $(blocks $w/one.iso)
step multi-read2 readback multi2 $(cut -d, -f2 $w/msinfo) $(blocks $w/two.iso)
step multi-list listing multi iso9660
step multi-export exported multi
# CD-RW: session-at-once, blanked (fast), then track-at-once on the blanked disc.
insert cd-rw
step rw-sao cdrskin -v dev=/dev/sr0 -sao $w/one.iso
step rw-read1 readback rw1 0 $(blocks $w/one.iso)
step rw-blank cdrskin -v dev=/dev/sr0 blank=fast
step rw-blanked status rw-blank
step rw-tao cdrskin -v dev=/dev/sr0 -tao $w/one.iso
step rw-read2 readback rw2 0 $(blocks $w/one.iso)
step rw-list listing rw iso9660
# CD-R, session-at-once.
insert cd-r
step sao cdrskin -v dev=/dev/sr0 -sao $w/one.iso
step sao-read readback sao 0 $(blocks $w/one.iso)
# An audio CD from two WAVE files.
insert cd-r
step audio cdrskin -v dev=/dev/sr0 -sao -audio $w/a.wav $w/b.wav
reload
atoc() { cdrskin dev=/dev/sr0 -toc >$w/audio.toc; }
step audio-toc atoc
step audio-export exported audio
read_track() { cd-read --no-header -m audio -s "$1" -n "$2" -o "$w/$3.read" /dev/sr0; }
step audio-read1 read_track 0 301 audio1
step audio-read2 read_track $(sed -n 's/^track: *2 lba: *\([0-9]*\).*/\1/p' $w/audio.toc) 320 audio2
)");

    ASSERT_TRUE(StepsSucceeded(
        work,
        {"tao1",        "msinfo",     "grow",         "tao2",        "toc",        "multi-read1",
         "multi-read2", "multi-list", "multi-export", "rw-sao",      "rw-read1",   "rw-blank",
         "rw-blanked",  "rw-tao",     "rw-read2",     "rw-list",     "sao",        "sao-read",
         "audio",       "audio-toc",  "audio-export", "audio-read1", "audio-read2"},
        console));
    // Both sessions: read by the kernel, held by the recorder, mounted together by isofs.
    const std::string two = ReadFile(work / "two.iso");
    const long second = std::stol(ReadFile(work / "msinfo").substr(2));
    const std::string multi = ReadFile(work / "multi.export");
    EXPECT_TRUE(SameBytes(ReadFile(work / "multi1.read"), one));
    EXPECT_TRUE(SameBytes(ReadFile(work / "multi2.read"), two));
    EXPECT_TRUE(SameBytes(multi.substr(0, one.size()), one));
    ASSERT_GE(multi.size(), size_t(second) * 2048 + two.size());
    EXPECT_TRUE(SameBytes(multi.substr(size_t(second) * 2048, two.size()), two));
    EXPECT_EQ(ReadFile(work / "multi.files"), ExpectedListing(work, {"one", "two"}));
    const std::string toc = ReadFile(work / "multi.toc");
    EXPECT_EQ(TocStart(toc, 2), second) << toc;
    EXPECT_NE(toc.find("2 sessions"), std::string::npos) << toc;

    for (const char* read : {"rw1", "rw2", "sao"})
        EXPECT_TRUE(SameBytes(ReadFile(work / (std::string(read) + ".read")), one)) << read;
    EXPECT_NE(ReadFile(work / "rw-blank.status").find("blank"), std::string::npos);
    EXPECT_EQ(ReadFile(work / "rw.files"), ExpectedListing(work, {"one"}));

    // The PCM of each WAVE file, whole blocks, in the recorder's image and from the kernel.
    const long track2 = TocStart(ReadFile(work / "audio.toc"), 2);
    ASSERT_GT(track2, 0) << ReadFile(work / "audio.toc");
    const std::string bin = ReadFile(work / "audio.export.bin");
    EXPECT_TRUE(SameBytes(bin.substr(0, Blocks(pcm1, 2352).size()), Blocks(pcm1, 2352)));
    EXPECT_TRUE(SameBytes(bin.substr(size_t(track2) * 2352, pcm2.size()), pcm2));
    EXPECT_TRUE(SameBytes(ReadFile(work / "audio1.read"), Blocks(pcm1, 2352)));
    EXPECT_TRUE(SameBytes(ReadFile(work / "audio2.read"), pcm2));
}
