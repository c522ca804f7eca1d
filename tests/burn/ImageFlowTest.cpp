// Save image and Burn image from the window: an image built with no disc in the drive, burnt
// onto a blank BD-R and read back; the targets and discs these flows must refuse.

#include "BurnFixture.h"

using namespace quillmere;
using quillmere::test::BurnFixture;
namespace fs = std::filesystem;

namespace {

QString Q(const fs::path& path)
{
    return QFile::decodeName(path.c_str());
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
