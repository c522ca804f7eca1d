// Save image and Burn image from the window: an image built with no disc in the drive, burnt
// onto a blank BD-R and read back; the targets and discs these flows must refuse; the Rock
// Ridge settings as Linux readers see them.

#include "BurnFixture.h"

#include <cstdio>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillmere;
using quillmere::test::BurnFixture;
namespace fs = std::filesystem;

namespace {

QString Q(const fs::path& path)
{
    return QFile::decodeName(path.c_str());
}

// xorriso's long listing of one path of an image ("mode links uid gid size date 'path'", a link
// with " -> 'target'"); empty when the image has no such path.
std::string Listing(const fs::path& image, const std::string& path)
{
    const auto listed = quillmere::test::Shell("xorriso -indev " +
                                               quillmere::test::Quote(image.string()) + " -lsdl " +
                                               quillmere::test::Quote(path) + " 2>/dev/null");
    std::istringstream lines(listed.output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("xorriso", 0) != 0 && line.find('\'' + path + '\'') != std::string::npos)
            return line;
    return {};
}

} // namespace

TEST(ImageFlow, SaveImageWithoutADiscThenBurnItOntoABlankBdR)
{
    BurnFixture f(std::nullopt);
    f.AddFolder(QStringLiteral("docs"), 0);
    f.AddFile(f.Source("docs/a.txt", "alpha"), 1);
    f.AddFile(f.Source("b é.txt", std::string(70000, 'b')), 0);
    const fs::path image = f.home.UserFolder() / "out.iso";
    f.services.dialogs.AnswerFiles({Q(f.home.UserFolder() / "out")}); // ".iso" is added

    f.flow.SaveImage();
    ASSERT_TRUE(f.WaitForJobEnd());
    ASSERT_TRUE(f.lastSucceeded);
    EXPECT_TRUE(f.Logged(f.Text(11, 90)));
    EXPECT_TRUE(f.Logged(QStringLiteral("Starting build ISO image file : %1").arg(Q(image))));
    EXPECT_EQ(f.IsoinfoRead(image, 0, "/docs/a.txt"), "alpha");
    const std::map<std::string, std::string> expected = {{"/docs/a.txt", "alpha"},
                                                         {"/b é.txt", quillmere::test::Short(std::string(70000, 'b'))}};
    EXPECT_EQ(f.ReadBack(image, 0), expected);

    f.home.Insert(vdrive::MediumKind::BdR);
    f.flow.BurnImage(Q(image));
    ASSERT_TRUE(f.WaitForJobEnd());
    ASSERT_TRUE(f.lastSucceeded);
    EXPECT_TRUE(f.Logged(f.Text(11, 92)));
    const std::string imageBytes = quillmere::test::ReadFile(image);
    const std::string disc = quillmere::test::ReadFile(f.Export());
    ASSERT_GE(disc.size(), imageBytes.size());
    EXPECT_TRUE(disc.compare(0, imageBytes.size(), imageBytes) == 0);
}

TEST(ImageFlow, SaveImageRefusesASourceAndReportsAFailedBuild)
{
    BurnFixture f(std::nullopt);
    const fs::path source = f.Source("keep.iso", "a source, not an image");
    f.AddFile(source, 0);

    // The chosen name is one of the compilation's files: refused, the file untouched.
    f.services.dialogs.AnswerFiles({Q(source)});
    f.flow.SaveImage();
    EXPECT_FALSE(f.services.Job().Busy());
    EXPECT_TRUE(f.Logged(QStringLiteral("The image file \"%1\" is one of the files of the "
                                        "compilation; please choose another name")
                             .arg(Q(source))));
    EXPECT_EQ(quillmere::test::ReadFile(source), "a source, not an image");

    // A folder nobody can write into: reported, the job ended.
    const int endedBefore = f.jobsEnded;
    f.services.dialogs.AnswerFiles({QStringLiteral("/proc/quillmere-test.iso")});
    f.flow.SaveImage();
    ASSERT_TRUE(f.WaitForJobEnd());
    EXPECT_EQ(f.jobsEnded, endedBefore + 1);
    EXPECT_FALSE(f.lastSucceeded);
    bool reported = false;
    for (const QString& line : f.services.logPieces)
        reported |= line.startsWith(QStringLiteral("ISO Image build with error : \""));
    EXPECT_TRUE(reported);
    EXPECT_EQ(TFormBurnInProgress::Current(), nullptr);

    // And the next build works.
    const fs::path good = f.home.UserFolder() / "good.iso";
    f.services.dialogs.AnswerFiles({Q(good)});
    f.flow.SaveImage();
    ASSERT_TRUE(f.WaitForJobEnd());
    EXPECT_TRUE(f.lastSucceeded);
    EXPECT_EQ(f.IsoinfoRead(good, 0, "/keep.iso"), "a source, not an image");
}

TEST(ImageFlow, BurnImageRefusesAnAppendableDiscAndAsksWhenTheImageDoesNotFit)
{
    BurnFixture f(vdrive::MediumKind::CdR);
    f.AddFile(f.Source("first.txt", "first"), 0);
    ASSERT_TRUE(f.Burn()) << f.LogText(); // an appendable CD-R now

    const fs::path image = f.home.UserFolder() / "small.iso";
    f.services.dialogs.AnswerFiles({Q(image)});
    f.flow.SaveImage();
    ASSERT_TRUE(f.WaitForJobEnd());
    const uint32_t start = f.LastSessionStart();
    const size_t sessions = f.Disc()->Tracks().size();

    f.flow.BurnImage(Q(image));
    EXPECT_FALSE(f.services.Job().Busy());
    EXPECT_TRUE(f.Logged(f.Text(11, 94)));
    bool refused = false;
    for (const QString& line : f.services.logPieces)
        refused |= line.startsWith(QStringLiteral("An ISO image is written from the start"));
    EXPECT_TRUE(refused);
    EXPECT_EQ(f.LastSessionStart(), start);
    EXPECT_EQ(f.Disc()->Tracks().size(), sessions);

    // On a blank CD-R an image larger than the disc needs the overburn consent.
    f.home.Insert(vdrive::MediumKind::CdR);
    const fs::path large = f.home.UserFolder() / "large.iso";
    quillmere::test::WriteFile(large, "");
    fs::resize_file(large, 800ull * 1024 * 1024);
    f.services.dialogs.AnswerMessage(Answer::No);
    f.flow.BurnImage(Q(large));
    ASSERT_TRUE(f.WaitForJobEnd());
    EXPECT_TRUE(f.Logged(f.Text(11, 23)));
    EXPECT_EQ(f.WrittenBlocks(), 0u);
}

TEST(ImageFlow, AnAbortedBuildLeavesTheOlderImageInPlace)
{
    BurnFixture f(std::nullopt);
    const fs::path image = f.home.UserFolder() / "backup.iso";
    quillmere::test::WriteFile(image, "the older image");
    const fs::path large = f.home.UserFolder() / "large.bin";
    quillmere::test::WriteFile(large, "");
    fs::resize_file(large, 600ull * 1024 * 1024);
    f.AddFile(large, 0);
    f.services.dialogs.AnswerFiles({Q(image)});
    f.flow.SaveImage();
    ASSERT_TRUE(quillmere::test::WaitUntil(
        [&] { return f.services.VrexBurner().SectorsWritten() > 64; }, 60000));
    f.services.dialogs.AnswerMessage(Answer::Yes);
    ASSERT_NE(TFormBurnInProgress::Current(), nullptr);
    EXPECT_TRUE(TFormBurnInProgress::Current()->close());
    ASSERT_TRUE(f.WaitForJobEnd());
    EXPECT_FALSE(f.lastSucceeded);
    EXPECT_EQ(quillmere::test::ReadFile(image), "the older image");
    for (const auto& entry : fs::directory_iterator(f.home.UserFolder()))
        EXPECT_EQ(entry.path().extension(), entry.path() == large ? ".bin" : ".iso")
            << entry.path(); // no partial image left behind
}

TEST(ImageFlow, RockRidgeSettingsShapeTheImage)
{
    if (!quillmere::test::HaveTool("xorriso"))
        GTEST_SKIP() << "xorriso is needed";
    struct Row
    {
        const char* what;
        bool rockRidge, rational, keepLinks;
        const char* scriptMode; // as xorriso lists it; empty: no Rock Ridge, nothing to list
        bool linksKept;
    };
    const Row rows[] = {
        {"without Rock Ridge", false, true, true, "", false},
        {"as the sources", true, false, false, "-rwsr-x---", false},
        {"rational", true, true, false, "-r-xr-xr-x", false},
        {"links kept", true, false, true, "-rwsr-x---", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        BurnFixture f(std::nullopt);
        SettingsRecord& settings = f.services.Settings();
        settings.DataRockRidge = row.rockRidge;
        settings.DataRationalRock = row.rational;
        settings.DataKeepLinks = row.keepLinks;
        const fs::path script = f.Source("src/run.sh", "#!/bin/sh\n");
        ::chmod(script.c_str(), 04750);
        f.Source("src/real/inner.txt", "inner");
        fs::create_symlink("run.sh", f.home.UserFolder() / "src/ln");
        fs::create_symlink("real", f.home.UserFolder() / "src/viadir");
        // As the adder puts them: links followed, a linked folder with its contents.
        f.AddFile(script, 0);
        f.AddFile(f.home.UserFolder() / "src/ln", 0);
        f.AddFolder(QStringLiteral("viadir"), 0, Q(f.home.UserFolder() / "src/viadir"));
        f.AddFile(f.home.UserFolder() / "src/viadir/inner.txt", 1);
        const fs::path image = f.home.UserFolder() / "rr.iso";
        f.services.dialogs.AnswerFiles({Q(image)});
        f.flow.SaveImage();
        ASSERT_TRUE(f.WaitForJobEnd());
        ASSERT_TRUE(f.lastSucceeded) << f.LogText();

        const std::string run = Listing(image, "/run.sh");
        const std::string ln = Listing(image, "/ln");
        const std::string inner = Listing(image, "/viadir/inner.txt");
        if (!row.rockRidge) {
            // Joliet only: no modes of the sources, the links followed whatever the setting.
            EXPECT_EQ(run.find("-rws"), std::string::npos) << run;
            EXPECT_EQ(ln.substr(0, 1), "-") << ln;
            EXPECT_EQ(inner.substr(0, 1), "-") << inner;
            continue;
        }
        EXPECT_EQ(run.substr(0, 10), row.scriptMode) << run;
        unsigned links = 0, uid = 0, gid = 0;
        ASSERT_EQ(std::sscanf(run.c_str(), "%*s %u %u %u", &links, &uid, &gid), 3) << run;
        EXPECT_EQ(uid == 0 && gid == 0, row.rational || ::geteuid() == 0) << run;
        if (row.linksKept) {
            EXPECT_NE(ln.find("lrwxrwxrwx"), std::string::npos) << ln;
            EXPECT_NE(ln.find("-> 'run.sh'"), std::string::npos) << ln;
            EXPECT_NE(Listing(image, "/viadir").find("-> 'real'"), std::string::npos);
            EXPECT_EQ(inner, "");
        } else {
            EXPECT_EQ(ln.substr(0, 10), row.scriptMode) << ln;
            EXPECT_EQ(inner.substr(0, 1), "-") << inner;
        }
    }
}
