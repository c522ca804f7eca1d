// wodim, cdrdao and growisofs record on the virtual recorder through the Linux kernel's sr and
// sg drivers; the kernel reads back and mounts what the recorder holds.

#include "KernelGuest.h"

#include <gtest/gtest.h>
#include <regex>

using namespace quillmere::test;

using BurnersKernelTest = KernelGuestTest;

TEST_F(BurnersKernelTest, WodimCdrdaoAndGrowisofsDiscsReadBackThroughTheKernel)
{
    const std::string one = MakeIso(work, "one", {{"first.bin", PatternBytes(500000, 1)}});
    WriteFile(work / "two.tree/later/second.bin", PatternBytes(200003, 2));
    const std::string pcm1 = PatternBytes(2352 * 310, 3);
    const std::string pcm2 = PatternBytes(2352 * 305 + 600, 4);
    WriteFile(work / "a.wav", WaveFile(pcm1));
    WriteFile(work / "b.wav", WaveFile(pcm2));
    // Two audio tracks, the second after a two-second pregap.
    WriteFile(work / "audio.toc", "CD_DA\nTRACK AUDIO\nFILE \"" + (work / "a.wav").string() +
                                      "\" 0\nTRACK AUDIO\nPREGAP 00:02:00\nFILE \"" +
                                      (work / "b.wav").string() + "\" 0\n");

    const std::string console = Run(R"(
w=$work
insert cd-r
step wodim wodim -v dev=/dev/sr0 -tao $w/one.iso
step wodim-read readback wodim 0 $(blocks $w/one.iso)
insert cd-r
step cdrdao cdrdao write --device /dev/sr0 --driver generic-mmc -n $w/audio.toc
reload
step read-toc cdrdao read-toc --device /dev/sr0 --driver generic-mmc $w/read.toc
toc() { cdrskin dev=/dev/sr0 -toc >$w/cdrdao.cdtoc; }
step cdrdao-toc toc
step cdrdao-export exported cdrdao
start2=$(sed -n 's/^track: *2 lba: *\([0-9]*\).*/\1/p' $w/cdrdao.cdtoc)
step cdrdao-read1 cd-read --no-header -m audio -s 0 -n 310 -o $w/cdrdao1.read /dev/sr0
step cdrdao-read2 cd-read --no-header -m audio -s $start2 -n 306 -o $w/cdrdao2.read /dev/sr0
for medium in dvd+rw dvd+r dvd-r bd-re; do
  insert $medium
  step $medium-Z growisofs -Z /dev/sr0 -R -V one $w/one.tree
  step $medium-M growisofs -M /dev/sr0 -R -V two $w/two.tree
  step $medium-list listing $medium iso9660
  step $medium-export exported $medium
done
# A blank BD-R: growisofs gives it spare areas first.
insert bd-r
step bd-r-Z growisofs -Z /dev/sr0 -R -V one $w/one.tree
step bd-r-list listing bd-r iso9660
step bd-r-export exported bd-r
)");

    ASSERT_TRUE(StepsSucceeded(
        work, {"wodim",         "wodim-read",    "cdrdao",       "read-toc",    "cdrdao-toc",
               "cdrdao-export", "cdrdao-read1",  "cdrdao-read2", "dvd+rw-Z",    "dvd+rw-M",
               "dvd+rw-list",   "dvd+rw-export", "dvd+r-Z",      "dvd+r-M",     "dvd+r-list",
               "dvd+r-export",  "dvd-r-Z",       "dvd-r-M",      "dvd-r-list",  "dvd-r-export",
               "bd-re-Z",       "bd-re-M",       "bd-re-list",   "bd-re-export",  "bd-r-Z",
               "bd-r-list",     "bd-r-export"},
        console));
    EXPECT_TRUE(SameBytes(ReadFile(work / "wodim.read"), one));

    // cdrdao's PCM: in the recorder's image (the pregap as silence) and as the kernel reads it.
    std::smatch match;
    const std::string cdtoc = ReadFile(work / "cdrdao.cdtoc");
    ASSERT_TRUE(std::regex_search(cdtoc, match, std::regex("track: +2 lba: +([0-9]+)"))) << cdtoc;
    const size_t start2 = std::stoul(match[1]);
    EXPECT_EQ(start2, 310u + 150u) << cdtoc;
    const std::string bin = ReadFile(work / "cdrdao.export.bin");
    EXPECT_TRUE(SameBytes(bin.substr(0, pcm1.size()), pcm1));
    EXPECT_EQ(bin.substr(pcm1.size(), 150 * 2352), std::string(150 * 2352, '\0'));
    EXPECT_TRUE(
        SameBytes(bin.substr(start2 * 2352, Blocks(pcm2, 2352).size()), Blocks(pcm2, 2352)));
    EXPECT_TRUE(SameBytes(ReadFile(work / "cdrdao1.read"), pcm1));
    EXPECT_TRUE(SameBytes(ReadFile(work / "cdrdao2.read"), Blocks(pcm2, 2352)));
    const std::string readToc = ReadFile(work / "read.toc");
    EXPECT_NE(readToc.find("START 00:02:00"), std::string::npos) << readToc;

    // growisofs: the second session merges the first, isofs mounts both.
    const std::string both = ExpectedListing(work, {"one", "two"});
    for (const char* medium : {"dvd+rw", "dvd+r", "dvd-r", "bd-re"}) {
        EXPECT_EQ(ReadFile(work / (std::string(medium) + ".files")), both) << medium;
        EXPECT_FALSE(ReadFile(work / (std::string(medium) + ".export")).empty()) << medium;
    }
    EXPECT_EQ(ReadFile(work / "bd-r.files"), ExpectedListing(work, {"one"}));
    // Spare areas taken: fewer blocks than the blank disc's 12219392.
    EXPECT_EQ(ReadFile(work / "bd-r.status").find("12219392 blocks"), std::string::npos)
        << ReadFile(work / "bd-r.status");
}
