// Projects from the window: round trip, partial and crafted files, failures that are said.

#include "CompilationFixture.h"
#include "core/ProjectFile.h"
#include "core/TableCodec.h"
#include "flows/ProjectFlow.h"

#include <QAction>
#include <QSignalSpy>
#include <cmath>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace quillmere;
using namespace quillmere::test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// A PCM WAVE file of the given length in seconds (silence).
std::string Wave(double seconds)
{
    const uint32_t bytes = uint32_t(seconds * 44100) * 4;
    std::string out;
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF); };
    auto u16 = [&](uint16_t v) { out += char(v & 0xFF); out += char(v >> 8); };
    out += "RIFF"; u32(36 + bytes); out += "WAVEfmt "; u32(16); u16(1); u16(2); u32(44100);
    u32(44100 * 4); u16(4); u16(16); out += "data"; u32(bytes);
    out += std::string(bytes, '\0');
    return out;
}

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                std::streamsize(bytes.size()));
}

std::vector<uint8_t> Table2(std::vector<TableRecord> records)
{
    Table table;
    table.fields = {{"C", TableFieldType::Integer}, {"A", TableFieldType::Binary}};
    table.records = std::move(records);
    auto bytes = EncodeTable(table);
    EXPECT_TRUE(bytes.Ok());
    return bytes.Ok() ? *bytes : std::vector<uint8_t>{};
}

ProjectNode Node(QString name, QString path, bool folder, int64_t size = 0)
{
    ProjectNode node;
    node.data.Name = std::move(name);
    node.data.Path = std::move(path);
    node.data.IsFolder = folder;
    node.data.Size = size;
    return node;
}

} // namespace

TEST(CompilationProject, SavedAndLoadedBackTheCompilationAndVolumeNameAreTheSame)
{
    CompilationFixture f;
    f.Write("src/Ünïcode ñame.txt", "héllo");
    f.Write("src/deep/er/file.bin", std::string(3000, 'b'));
    f.Write("song.wav", Wave(2.5));
    f.Area().AddDroppedPaths({f.SourcePath("song.wav"), f.SourcePath("src")});
    ASSERT_TRUE(f.Area().WaitForDurations(10000));
    f.Dialogs().AnswerText(QStringLiteral("Made by hand"));
    f.Area().CreateFolderNode(nullptr);
    f.Area().volumeName = [] { return QStringLiteral("Holiday 2026"); };
    ASSERT_TRUE(f.Model().HasAudio());
    const QStringList before = f.Dump();
    const double duration = f.Model().TotalDuration();
    EXPECT_NEAR(duration, 2.5, 0.05);

    const QString file = f.SourcePath("saved");
    f.Dialogs().AnswerFiles({file});
    f.Area().ActionSaveProject->trigger();
    ASSERT_TRUE(std::filesystem::exists(f.Source("saved.kvx")));

    f.Dialogs().AnswerQuestion(Answer::Yes);
    f.Area().ActionNewCompilation->trigger();
    EXPECT_EQ(f.Model().rowCount(), 0);

    QSignalSpy volume(&f.Area(), &CompilationArea::volumeNameLoaded);
    QSignalSpy forgotten(&f.Area(), &CompilationArea::importSessionForgotten);
    f.Dialogs().AnswerFiles({file + ".kvx"});
    f.Area().ActionLoadProject->trigger();
    EXPECT_EQ(f.Dump(), before);
    EXPECT_DOUBLE_EQ(f.Model().TotalDuration(), duration);
    ASSERT_EQ(volume.count(), 1);
    EXPECT_EQ(volume.at(0).at(0).toString(), "Holiday 2026");
    EXPECT_EQ(forgotten.count(), 1);
    ForEachBelow(f.Model().Root(), [](const QueueNode& node) { EXPECT_FALSE(node.data.IconsCached); });
    // A project holding only the volume name leaves the tree alone.
    WriteBytes(f.Source("only-volume.kvx"), Table2({{int64_t(2), std::string("Second")}}));
    EXPECT_TRUE(LoadProjectFrom(f.Area(), f.Services(), f.SourcePath("only-volume.kvx")));
    EXPECT_EQ(f.Dump(), before);
    EXPECT_EQ(volume.last().at(0).toString(), "Second");
}

TEST(CompilationProject, FailuresAreSaidAndChangeNothing)
{
    CompilationFixture f;
    f.Write("a.txt");
    f.Area().AddDroppedPaths({f.SourcePath("a.txt")});
    const QStringList before = f.Dump();
    const Languages& texts = f.Services().Langs();

    // A configuration file is no project.
    ASSERT_TRUE(f.Services().SaveConfig().Ok());
    const QString config = QString::fromStdString(f.Services().Folders().configFile.string());
    f.Dialogs().Forget();
    EXPECT_FALSE(LoadProjectFrom(f.Area(), f.Services(), config));
    EXPECT_EQ(f.Dump(), before);
    ASSERT_EQ(f.Dialogs().AskedSoFar().size(), 1u);
    EXPECT_THAT(f.Dialogs().AskedSoFar()[0].text.toStdString(),
                HasSubstr(texts.GetLangTextWith(11, 126, {{"<#filename>", config}, {"<#error>", ""}})
                              .section(u'(', 0, 0).toStdString()));

    // Saving where no file can be made: said, and nothing reported as saved.
    f.Write("not-a-folder", "x");
    const QString impossible = f.SourcePath("not-a-folder/p.kvx");
    f.Dialogs().Forget();
    EXPECT_FALSE(SaveProjectTo(f.Area(), f.Services(), impossible));
    ASSERT_EQ(f.Dialogs().AskedSoFar().size(), 1u);
    EXPECT_THAT(f.Dialogs().AskedSoFar()[0].text.toStdString(), HasSubstr(impossible.toStdString()));
    EXPECT_THAT(f.LogText().toStdString(), HasSubstr(impossible.toStdString()));
}

TEST(CompilationProject, ADamagedTreeKeepsWhatWasReadAndSaysSo)
{
    CompilationFixture f;
    std::vector<ProjectNode> tree{Node("first.txt", "", false, 10), Node("second.txt", "", false, 20)};
    std::vector<uint8_t> bytes = SerializeTree(tree);
    bytes.resize(bytes.size() - 10);
    WriteBytes(f.Source("damaged.kvx"),
               Table2({{int64_t(1), std::string(bytes.begin(), bytes.end())}, {int64_t(2), std::string("Vol")}}));
    EXPECT_TRUE(LoadProjectFrom(f.Area(), f.Services(), f.SourcePath("damaged.kvx")));
    EXPECT_EQ(f.Dump(), QStringList{"first.txt|10"});
    ASSERT_FALSE(f.Dialogs().AskedSoFar().empty());
    EXPECT_EQ(f.Dialogs().AskedSoFar().back().text,
              f.Services().Langs().GetLangTextWith(11, 127, {{"<#filename>", f.SourcePath("damaged.kvx")}}));
}

TEST(CompilationProject, CraftedNodesAreCheckedWithTheRulesOfAdding)
{
    CompilationFixture f;
    f.Write("real.txt", "real");
    ASSERT_EQ(::mkfifo(f.Source("fifo").c_str(), 0644), 0);
    ProjectNode fileWithChildren = Node("file.txt", f.SourcePath("real.txt"), false, 4);
    fileWithChildren.children.push_back(Node("child.txt", "", false, 1));
    ProjectNode audio = Node("fake.mp3", "", false, 5);
    audio.data.IsAudio = true;
    audio.data.Duration = std::nan("");
    ProjectNode negative = Node("negative.bin", "", false, -5);
    ProjectNode folder = Node("dir", "", true);
    folder.children = {Node("Same", "", false, 1), Node("SAME", "", false, 2), Node("a\\b;c", "", false, 3)};
    const std::vector<ProjectNode> tree{fileWithChildren, audio, negative, Node("", "", false, 1),
                                        Node("huge.bin", "", false, 4294967297),
                                        Node("pipe", f.SourcePath("fifo"), false, 0), folder};
    auto bytes = EncodeProject(tree, QStringLiteral("V"));
    ASSERT_TRUE(bytes.Ok());
    WriteBytes(f.Source("crafted.kvx"), *bytes);
    f.ClearLog();
    EXPECT_TRUE(LoadProjectFrom(f.Area(), f.Services(), f.SourcePath("crafted.kvx")));
    EXPECT_THAT(f.Dump(), ElementsAre("file.txt|4", "fake.mp3|5", "negative.bin|0", "dir/", "  Same|1", "  a_b_c|3"));
    const QueueNode* fake = f.Find("fake.mp3");
    ASSERT_NE(fake, nullptr);
    EXPECT_FALSE(fake->data.IsAudio);
    EXPECT_EQ(fake->data.Duration, -1);
    const Languages& texts = f.Services().Langs();
    const std::string log = f.LogText().toStdString();
    for (const QString& leftOut : {QStringLiteral("child.txt"), f.SourcePath("fifo"), QStringLiteral("SAME")})
        EXPECT_THAT(log, HasSubstr(texts.GetLangTextWith(11, 128, {{"<#filename>", leftOut}}).toStdString()));
    EXPECT_THAT(log, HasSubstr(texts.GetLangTextWith(11, 84, {{"<#filename>", "huge.bin"}}).toStdString()));
    EXPECT_THAT(log, HasSubstr(texts.GetLangTextWith(11, 129, {{"<#filename>", "a\\b;c"}, {"<#value>", "a_b_c"}}).toStdString()));
}
