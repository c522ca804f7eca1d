// The window program's own options: help and version, and the desktop actions that become a
// command word with a list file in the queue folder.

#include "ProgramOptions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quillmere;

namespace {

QStringList ListFileLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

TEST(ProgramOptions, ActionsBecomeCommandWordsWithListFiles)
{
    QTemporaryDir dir;
    const std::filesystem::path queue = (dir.path() + QStringLiteral("/queue")).toStdString();
    const QString file = dir.path() + QStringLiteral("/a file; with $(odd) name.txt");
    const QString image = dir.path() + QStringLiteral("/disc.iso");
    for (const QString& path : {file, image}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    struct Case
    {
        QStringList arguments;
        const char* word; // "" for no parameters
        QStringList listed;
    };
    const Case cases[] = {
        {{"--add", file}, "A", {file}},
        {{"--burn", "--", file, image}, "AB", {file, image}},
        {{"--burn"}, "B", {}},
        {{"--burn-image", image}, "BISO", {image}},
        {{"--erase"}, "E", {}},
        {{"--disc-info"}, "I", {}},
        {{"--add"}, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const ProgramOptions options = ParseProgramOptions(c.arguments, queue);
        ASSERT_EQ(options.outcome, ProgramOptions::Outcome::Run);
        if (!*c.word) {
            EXPECT_TRUE(options.parameters.isEmpty());
            continue;
        }
        ASSERT_FALSE(options.parameters.isEmpty());
        EXPECT_EQ(options.parameters[0], QString::fromLatin1(c.word));
        if (c.listed.isEmpty()) {
            EXPECT_EQ(options.parameters.size(), 1);
            continue;
        }
        ASSERT_EQ(options.parameters.size(), 2);
        // In the queue folder, so that the program deletes it after use.
        EXPECT_EQ(QFileInfo(options.parameters[1]).absolutePath(),
                  QDir(QString::fromStdString(queue.string())).absolutePath());
        EXPECT_EQ(ListFileLines(options.parameters[1]), c.listed);
    }
}

TEST(ProgramOptions, HelpVersionPlainArgumentsAndMistakes)
{
    QTemporaryDir dir;
    const std::filesystem::path queue = (dir.path() + QStringLiteral("/queue")).toStdString();
    EXPECT_EQ(ParseProgramOptions({"--help"}, queue).outcome, ProgramOptions::Outcome::Help);
    EXPECT_EQ(ParseProgramOptions({"-h"}, queue).outcome, ProgramOptions::Outcome::Help);
    EXPECT_EQ(ParseProgramOptions({"--version"}, queue).outcome, ProgramOptions::Outcome::Version);
    EXPECT_TRUE(ProgramVersionText().startsWith(QStringLiteral("quillmere ")));

    // The command language passes through untouched.
    const ProgramOptions words = ParseProgramOptions({"AB", "/some/list"}, queue);
    EXPECT_EQ(words.outcome, ProgramOptions::Outcome::Run);
    EXPECT_EQ(words.parameters, QStringList({"AB", "/some/list"}));

    const QString missing = dir.path() + QStringLiteral("/missing.iso");
    const QString image = dir.path() + QStringLiteral("/a.iso");
    QFile(image).open(QIODevice::WriteOnly);
    struct Case
    {
        QStringList arguments;
        const char* mentions;
    };
    const Case mistakes[] = {
        {{"--frobnicate"}, "--frobnicate"},
        {{"--add", missing}, "missing.iso"},
        {{"--burn-image", image, image}, "one file"},
        {{"--erase", image}, "no files"},
    };
    for (const Case& c : mistakes) {
        const ProgramOptions options = ParseProgramOptions(c.arguments, queue);
        EXPECT_EQ(options.outcome, ProgramOptions::Outcome::Error) << c.mentions;
        EXPECT_TRUE(options.error.contains(QString::fromLatin1(c.mentions))) << options.error.toStdString();
    }
    // Nothing is left in the queue folder by a refused command line.
    EXPECT_TRUE(QDir(QString::fromStdString(queue.string())).entryList(QDir::Files).isEmpty());
}
