// Adding files and folders: what the tree holds and what the log says for the odd entries of a
// Linux file system.

#include "CompilationFixture.h"
#include "TestSupport.h"
#include "core/Languages.h"
#include "core/TextHelpers.h"

#include "windows/CompilationView.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

using namespace quillmere;
using namespace quillmere::test;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

struct SourceTreeCase
{
    const char* title;
    std::function<void(CompilationFixture&)> make; // builds user/tree
    std::vector<const char*> expected;             // the dump after adding user/tree
    // Log lines: section 11 key and the entry (relative to user/) they name.
    std::vector<std::pair<int, std::string>> logged;
};

void Sparse(CompilationFixture& f, const std::string& name, off_t size)
{
    f.MakeFolder("tree");
    const int fd = ::open(f.Source("tree/" + name).c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
}

QString LogLine(const Languages& texts, int key, const QString& value)
{
    switch (key) {
    case 1: return texts.GetLangTextWith(11, 1, {{"<#filename>", value}});
    case 2: return texts.GetLangTextWith(11, 2, {{"<#filename>", value}});
    case 84: return texts.GetLangTextWith(11, 84, {{"<#filename>", value}});
    case 120: return texts.GetLangTextWith(11, 120, {{"<#filename>", value}});
    case 121: return texts.GetLangTextWith(11, 121, {{"<#filename>", value}});
    case 122: return texts.GetLangTextWith(11, 122, {{"<#filename>", value}});
    default: return QStringLiteral("no such text");
    }
}

const std::string kLongStem(116, 'n'); // 116 + ".mp3" = 120 characters

const SourceTreeCase kSourceTrees[] = {
    {"dot files and dot folders are recorded like any other",
     [](CompilationFixture& f) {
         f.Write("tree/.hidden");
         f.Write("tree/.config/inner.txt", "abc");
         f.Write("tree/visible.txt", "12");
     },
     {"tree/", "  .config/", "    inner.txt|3", "  .hidden|1", "  visible.txt|2"},
     {}},
    {"a FIFO is skipped with a log line, a dangling link too",
     [](CompilationFixture& f) {
         f.Write("tree/a.txt");
         ASSERT_EQ(::mkfifo(f.Source("tree/pipe").c_str(), 0644), 0);
         fs::create_symlink(f.Source("tree/missing"), f.Source("tree/dangling"));
     },
     {"tree/", "  a.txt|1"},
     {{120, "tree/pipe"}, {120, "tree/dangling"}}},
    {"a link back to an ancestor is skipped; links elsewhere are followed",
     [](CompilationFixture& f) {
         f.Write("tree/sub/file.txt", "1234");
         f.Write("outside.txt", "12345");
         fs::create_directory_symlink(f.Source("tree"), f.Source("tree/sub/back"));
         fs::create_symlink(f.Source("outside.txt"), f.Source("tree/link.txt"));
     },
     {"tree/", "  link.txt|5", "  sub/", "    file.txt|4"},
     {{121, "tree/sub/back"}}},
    {"semicolons and backslashes become underscores",
     [](CompilationFixture& f) {
         f.Write("tree/a;b.txt");
         f.Write("tree/x\\y");
     },
     {"tree/", "  a_b.txt|1", "  x_y|1"},
     {{2, "x_y"}}},
    {"names differing only by case keep the first and log the other",
     [](CompilationFixture& f) {
         f.Write("tree/README", "1");
         f.Write("tree/Readme", "22");
     },
     {"tree/", "  README|1"},
     {{122, "tree/Readme"}}},
    {"a 120-character name keeps its extension after 102 characters",
     [](CompilationFixture& f) { f.Write("tree/" + kLongStem + ".mp3"); },
     {"tree/", "  nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn.mp3|1"},
     {{1, kLongStem + ".mp3"}, {2, std::string(102, 'n') + ".mp3"}}},
    {"a file of exactly 4 GiB is taken, one byte more is refused",
     [](CompilationFixture& f) {
         Sparse(f, "four.bin", off_t(4294967296));
         Sparse(f, "more.bin", off_t(4294967297));
     },
     {"tree/", "  four.bin|4294967296"},
     {{84, "tree/more.bin"}}},
};

void PrintTo(const SourceTreeCase& c, std::ostream* os)
{
    *os << c.title;
}

class SourceTrees : public ::testing::TestWithParam<SourceTreeCase>
{
};

} // namespace

TEST_P(SourceTrees, GiveTheExpectedModelAndLog)
{
    const SourceTreeCase& c = GetParam();
    CompilationFixture f;
    c.make(f);
    f.Area().AddDroppedPaths({f.SourcePath("tree")});
    EXPECT_THAT(f.Dump(), ElementsAreArray(c.expected)) << c.title;
    for (const auto& [key, entry] : c.logged) {
        const QString value = key == 1 || key == 2 ? QString::fromStdString(entry) : f.SourcePath(entry);
        EXPECT_THAT(f.LogText().toStdString(), HasSubstr(LogLine(f.Services().Langs(), key, value).toStdString()))
            << c.title;
    }
}

INSTANTIATE_TEST_SUITE_P(Compilation, SourceTrees, ::testing::ValuesIn(kSourceTrees));

TEST(CompilationAdd, AFileDatedBeforeNineteenEightyStaysAndShowsItsDate)
{
    CompilationFixture f;
    f.Write("old.txt", "old");
    utimbuf times{0, 0};
    ASSERT_EQ(::utime(f.Source("old.txt").c_str(), &times), 0);
    f.Area().AddDroppedPaths({f.SourcePath("old.txt")});
    ASSERT_EQ(f.Model().rowCount(), 1);
    const QModelIndex modified = f.Model().index(0, VirtualStringTreeQueue::kColumnModified);
    const QString expected = QDateTime::fromSecsSinceEpoch(0).toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    EXPECT_EQ(f.Model().data(modified).toString(), expected);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.Model().rowCount(), 1);
    EXPECT_EQ(f.Model().data(f.Model().index(0, VirtualStringTreeQueue::kColumnAttributes)).toString(), "A");
}

TEST(CompilationAdd, AFileGoneBeforeItIsShownIsDroppedWithALogLine)
{
    CompilationFixture f;
    f.Write("soon-gone.txt");
    f.Write("stays.txt");
    f.Area().AddDroppedPaths({f.SourcePath("soon-gone.txt"), f.SourcePath("stays.txt")});
    ASSERT_EQ(f.Model().rowCount(), 2);
    fs::remove(f.Source("soon-gone.txt"));
    f.Area().View().viewport()->repaint();
    ASSERT_TRUE(WaitUntil([&] { return f.Model().rowCount() == 1; }, 3000));
    EXPECT_EQ(f.Dump(), QStringList{"stays.txt|1"});
    EXPECT_THAT(f.LogText().toStdString(),
                HasSubstr(f.Services().Langs().GetLangTextWith(
                    11, 123, {{"<#filename>", f.SourcePath("soon-gone.txt")}}).toStdString()));
}

TEST(CompilationAdd, AFolderAlreadyThereIsNotMergedAndADroppedListEndsWithItsFirstPath)
{
    CompilationFixture f;
    f.Write("a.txt");
    f.Write("b.txt");
    f.Write("c.txt");
    f.Write("docs/one.txt");
    f.Area().AddDroppedPaths({f.SourcePath("a.txt"), f.SourcePath("b.txt"), f.SourcePath("c.txt")});
    EXPECT_EQ(f.Dump(), (QStringList{"b.txt|1", "c.txt|1", "a.txt|1"}));
    f.Area().AddDroppedPaths({f.SourcePath("docs")});
    f.Write("docs/two.txt");
    f.Area().AddDroppedPaths({f.SourcePath("docs")});
    EXPECT_EQ(f.Dump(), (QStringList{"b.txt|1", "c.txt|1", "a.txt|1", "docs/", "  one.txt|1"}));
}

TEST(CompilationAdd, NothingIsAddedWhileAJobRuns)
{
    CompilationFixture f;
    f.Write("a.txt");
    const auto token = f.Services().Job().Begin(JobKind::DataRecording);
    f.Area().AddDroppedPaths({f.SourcePath("a.txt")});
    EXPECT_EQ(f.Model().rowCount(), 0);
    f.Services().Job().End(token);
    f.Area().AddDroppedPaths({f.SourcePath("a.txt")});
    EXPECT_EQ(f.Model().rowCount(), 1);
}

namespace {

void MakeMp3(const fs::path& out, int seconds)
{
    // No Xing header: the length is found by reading every frame, as with many real files.
    const auto result = ShellWithErrors(
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i sine=frequency=440:duration=" +
        std::to_string(seconds) + " -c:a libmp3lame -write_xing 0 " + Quote(out.string()));
    ASSERT_EQ(result.status, 0) << result.output;
}

} // namespace

// A folder of 200 music files dropped on the view: the tree is there at once, the durations
// follow from the workers while the event loop keeps turning, and an answer for a node removed
// in the meantime finds nothing.
TEST(CompilationAdd, DurationsOfADroppedMusicFolderArriveWithoutStallingTheWindow)
{
    CompilationFixture f;
    f.MakeFolder("music");
    const fs::path first = f.Source("music/track000.mp3");
    MakeMp3(first, 30);
    for (int i = 1; i < 200; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "track%03d.mp3", i);
        fs::copy_file(first, f.Source("music") / name);
    }
    // One long file takes the decoder far longer than the window may stand still.
    MakeMp3(f.Source("long.mp3"), 720);
    f.Write("music/notes.txt", "not music");
    f.MakeFolder("other");
    for (int i = 0; i < 20; ++i)
        fs::copy_file(first, f.Source("other") / ("take" + std::to_string(i) + ".mp3"));

    qint64 longestGap = 0;
    QElapsedTimer sinceLastTick;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] { longestGap = std::max(longestGap, sinceLastTick.restart()); });
    sinceLastTick.start();
    ticker.start();
    f.Area().AddDroppedPaths({f.SourcePath("long.mp3"), f.SourcePath("music"), f.SourcePath("other")});
    const qint64 gapWhileAdding = longestGap;
    ASSERT_EQ(f.Model().rowCount(), 3);
    EXPECT_GT(f.Area().PendingDurations(), 0) << "the durations were computed while adding";
    QueueNode* removed = f.Find(QStringLiteral("music/track007.mp3"));
    ASSERT_NE(removed, nullptr);
    f.Model().Remove(removed);
    f.Model().Remove(f.Find(QStringLiteral("other"))); // a whole folder of waiting nodes
    ASSERT_TRUE(f.Area().WaitForDurations(120000));
    ticker.stop();

    EXPECT_LT(gapWhileAdding, 100) << "adding stood the event loop still for " << gapWhileAdding << " ms";
    EXPECT_LT(longestGap, 100) << "the event loop stood still for " << longestGap << " ms";
    int audio = 0;
    double total = 0;
    ForEachBelow(f.Model().Root(), [&](const QueueNode& node) {
        if (node.data.IsFolder)
            return;
        if (node.data.Name == "notes.txt") {
            EXPECT_FALSE(node.data.IsAudio);
            return;
        }
        ++audio;
        EXPECT_TRUE(node.data.IsAudio) << node.data.Name.toStdString();
        EXPECT_NEAR(node.data.Duration, node.data.Name == "long.mp3" ? 720.0 : 30.0, 0.1);
        total += node.data.Duration;
    });
    EXPECT_EQ(audio, 200);
    EXPECT_DOUBLE_EQ(f.Model().TotalDuration(), total);
    EXPECT_EQ(f.Area().DurationStatusText(),
              f.Services().Langs().GetLangTextWith(15, 1, DurationTexts(f.Model().TotalDuration())));
}
