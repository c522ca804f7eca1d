// Our own SG_IO back end records on the virtual recorder through the Linux kernel's sg driver,
// and our discs and those of cdrskin and growisofs are appended to by the other side.

#include "KernelGuest.h"

#include <gtest/gtest.h>

using namespace quillmere::test;

using OurBackEndKernelTest = KernelGuestTest;

TEST_F(OurBackEndKernelTest, QuillmereCliRecordsThroughSgIoAndSharesDiscsWithOtherBurners)
{
    const std::string one =
        MakeIso(work, "one",
                {{"first.bin", PatternBytes(400000, 1)}, {"docs/readme.txt", "first session\n"}});
    WriteFile(work / "two.tree/second.bin", PatternBytes(123457, 2));
    WriteFile(work / "three.tree/third/late.bin", PatternBytes(70001, 3));
    WriteFile(work / "a.wav", WaveFile(PatternBytes(2352 * 310, 4)));
    WriteFile(work / "b.wav", WaveFile(PatternBytes(2352 * 320, 5)));
    // A cue sheet with a pause, a further index point, ISRCs and the catalog number.
    WriteFile(work / "album.cue", "CATALOG 4006381333931\n"
                                  "FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    ISRC DEA123400001\n"
                                  "    INDEX 01 00:00:00\n"
                                  "FILE \"b.wav\" WAVE\n  TRACK 02 AUDIO\n    ISRC DEA123400002\n"
                                  "    PREGAP 00:01:00\n    INDEX 01 00:00:00\n    INDEX 02 00:02:00\n");
    // Track-at-once sources whose ISRC tags become the tracks' ISRCs.
    for (const auto& [name, isrc] : {std::pair{"c", "DEA123400003"}, {"d", "DEA123400004"}})
        ASSERT_EQ(Shell("ffmpeg -v error -y -i " + Quote((work / "a.wav").string()) +
                        " -metadata ISRC=" + isrc + " " + Quote((work / name).string() + ".flac"))
                      .status,
                  0);

    const std::string console = Run(R"(
w=$work
drives() { cli drives >$w/drives.txt; }
toc() { xorriso -indev /dev/sr0 -toc >$w/$1.xtoc 2>&1; }
grow() { # grow NAME TREE: a session for cdrskin that xorriso grows onto the disc
  xorriso -as mkisofs -quiet -R -C $(cdrskin dev=/dev/sr0 -msinfo 2>/dev/null) -M /dev/sr0 \
    -o $w/$1.iso $2 && cdrskin -v dev=/dev/sr0 -tao -multi $w/$1.iso
}
# Ours on CD-R: a first session, a second one importing it, both verified; cdrskin appends.
insert cd-r
step drives drives
step ours1 cli burn --udf --verify $w/one.tree/*
step ours2 cli burn --udf --import-last --verify $w/two.tree/*
step ours-list listing ours iso9660
step ours-udf listing ours-udf udf
step ours-toc toc ours
reload
step ours-cdrskin grow ours-cdrskin $w/three.tree
step ours-cdrskin-list listing ours-cdrskin iso9660
# cdrskin's disc imported by ours.
insert cd-r
step cdrskin-first cdrskin -v dev=/dev/sr0 -tao -multi $w/one.iso
reload
step cdrskin-ours cli burn --import-last $w/two.tree/*
step cdrskin-ours-list listing cdrskin-ours iso9660
# An image on DVD+R, appended by growisofs, then by ours importing both sessions.
insert dvd+r
step image cli burn-image $w/one.iso
step image-read readback image 0 $(blocks $w/one.iso)
step image-growisofs growisofs -M /dev/sr0 -R $w/two.tree
step image-list listing image iso9660
step image-ours cli burn --import-last --verify $w/three.tree/*
step image-ours-list listing image-ours iso9660
# DVD-RW and BD-RE: two sessions, each verified, read back by xorriso, mounted as isofs and udf.
for medium in dvd-rw bd-re; do
  insert $medium
  step $medium cli burn --udf --verify $w/one.tree/*
  step $medium-2 cli burn --udf --import-last --verify $w/two.tree/*
  step $medium-list listing $medium iso9660
  step $medium-udf listing $medium-udf udf
  step $medium-toc toc $medium
  step $medium-erase cli erase
  step $medium-erased status $medium-erased
done
# Erasing a CD-RW.
insert cd-rw
step rw-burn cli burn $w/one.tree/*
step rw-erase cli erase
step rw-erased status rw-erased
step rw-image cli burn-image $w/one.iso
step rw-image-read readback rw-image 0 $(blocks $w/one.iso)
# An audio CD with CD-Text, read by cd-info.
insert cd-r
step audio cli audio --title "Kernel Album" --performer "Quillmere Band" $w/a.wav $w/b.wav
reload
cdinfo() { cd-info --no-header --no-device-info /dev/sr0 >$w/audio.cdinfo 2>&1; }
step audio-cdinfo cdinfo
step audio-export exported audio
# The disc of a cue sheet, as cdrdao reads it back.
insert cd-r
step sheet cli audio $w/album.cue
reload
step sheet-toc cdrdao read-toc --device /dev/sr0 --driver generic-mmc $w/sheet.toc
step sheet-export exported sheet
# Track at once: the catalog number and the ISRCs go through the write parameters page.
insert cd-r
step tao cli audio --tao --finalize --catalog 4006381333931 $w/c.flac $w/d.flac
reload
step tao-toc cdrdao read-toc --device /dev/sr0 --driver generic-mmc $w/tao.toc
)");

    ASSERT_TRUE(StepsSucceeded(work,
                               {"drives",
                                "ours1",
                                "ours2",
                                "ours-list",
                                "ours-udf",
                                "ours-toc",
                                "ours-cdrskin",
                                "ours-cdrskin-list",
                                "cdrskin-first",
                                "cdrskin-ours",
                                "cdrskin-ours-list",
                                "image",
                                "image-read",
                                "image-growisofs",
                                "image-list",
                                "image-ours",
                                "image-ours-list",
                                "dvd-rw",
                                "dvd-rw-2",
                                "dvd-rw-list",
                                "dvd-rw-udf",
                                "dvd-rw-toc",
                                "dvd-rw-erase",
                                "dvd-rw-erased",
                                "bd-re",
                                "bd-re-2",
                                "bd-re-list",
                                "bd-re-udf",
                                "bd-re-toc",
                                "bd-re-erase",
                                "bd-re-erased",
                                "rw-burn",
                                "rw-erase",
                                "rw-erased",
                                "rw-image",
                                "rw-image-read",
                                "audio",
                                "audio-cdinfo",
                                "audio-export",
                                "sheet",
                                "sheet-toc",
                                "sheet-export",
                                "tao",
                                "tao-toc"},
                               console));
    const std::string drives = ReadFile(work / "drives.txt");
    EXPECT_NE(drives.find("QUILLMRE"), std::string::npos) << drives;
    EXPECT_NE(drives.find("SG_IO"), std::string::npos) << drives;

    const std::string oneTwo = ExpectedListing(work, {"one", "two"});
    EXPECT_EQ(ReadFile(work / "ours.files"), oneTwo);
    EXPECT_EQ(ReadFile(work / "ours-udf.files"), oneTwo);
    EXPECT_NE(ReadFile(work / "ours.xtoc").find("ISO session  :   2"), std::string::npos)
        << ReadFile(work / "ours.xtoc");
    EXPECT_EQ(ReadFile(work / "ours-cdrskin.files"),
              ExpectedListing(work, {"one", "two", "three"}));
    EXPECT_EQ(ReadFile(work / "cdrskin-ours.files"), oneTwo);
    EXPECT_TRUE(SameBytes(ReadFile(work / "image.read"), one));
    EXPECT_EQ(ReadFile(work / "image.files"), oneTwo);
    EXPECT_EQ(ReadFile(work / "image-ours.files"), ExpectedListing(work, {"one", "two", "three"}));
    for (const std::string medium : {"dvd-rw", "bd-re"}) {
        EXPECT_EQ(ReadFile(work / (medium + ".files")), oneTwo) << medium;
        EXPECT_EQ(ReadFile(work / (medium + "-udf.files")), oneTwo) << medium;
        EXPECT_NE(ReadFile(work / (medium + ".xtoc")).find("ISO session  :"), std::string::npos)
            << ReadFile(work / (medium + ".xtoc"));
    }
    for (const char* erased : {"rw-erased", "dvd-rw-erased"})
        EXPECT_NE(ReadFile(work / (std::string(erased) + ".status")).find("disc status: blank"),
                  std::string::npos)
            << ReadFile(work / (std::string(erased) + ".status"));
    EXPECT_TRUE(SameBytes(ReadFile(work / "rw-image.read"), one));
    const std::string cdinfo = ReadFile(work / "audio.cdinfo");
    EXPECT_NE(cdinfo.find("Kernel Album"), std::string::npos) << cdinfo;
    EXPECT_NE(cdinfo.find("Quillmere Band"), std::string::npos) << cdinfo;
    EXPECT_NE(ReadFile(work / "audio.export.cue").find("Kernel Album"), std::string::npos);

    // cdrdao's table of the cue-sheet disc: two tracks, track 2 with a one-second pregap
    // (START) and its index 2 two seconds in, the catalog number, and each track's ISRC, which
    // cdrdao finds in the Q sub-channel of the blocks it reads.
    const std::string toc = ReadFile(work / "sheet.toc");
    for (const char* line : {"CATALOG \"4006381333931\"", "START 00:01:00", "INDEX 00:02:00",
                             "ISRC \"DEA123400001\"", "ISRC \"DEA123400002\""})
        EXPECT_NE(toc.find(line), std::string::npos) << line << "\n" << toc;
    size_t tracks = 0;
    for (size_t at = toc.find("TRACK AUDIO"); at != std::string::npos; at = toc.find("TRACK AUDIO", at + 1))
        ++tracks;
    EXPECT_EQ(tracks, 2u) << toc;
    const std::string held = ReadFile(work / "sheet.export.cue");
    for (const char* line : {"ISRC DEA123400001", "ISRC DEA123400002"})
        EXPECT_NE(held.find(line), std::string::npos) << line << "\n" << held;
    // The track-at-once disc, as cdrdao finds it in the Q sub-channel.
    const std::string tao = ReadFile(work / "tao.toc");
    for (const char* line :
         {"CATALOG \"4006381333931\"", "ISRC \"DEA123400003\"", "ISRC \"DEA123400004\""})
        EXPECT_NE(tao.find(line), std::string::npos) << line << "\n" << tao;
}
