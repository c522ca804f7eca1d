// Copying the compilation into the recorder's tree: an entry that cannot be copied is reported
// with its reason, everything below a folder that could not be made is reported too, and the
// walk goes on with the rest.

#include "FakeMainWindowServices.h"
#include "GuiTestSupport.h"
#include "flows/CompilationCopy.h"
#include "image/CompilationTree.h"
#include "recorder/VrexBurnerPro.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace quillmere;
using quillmere::test::ListCompilation;

TEST(CompilationCopy, ReportsWhatCannotBeCopiedAndGoesOn)
{
    quillmere::test::GuiTestHome home(std::nullopt);
    auto source = [&](const std::string& name) {
        const auto path = home.UserFolder() / name;
        quillmere::test::WriteFile(path, name);
        return QFile::decodeName(path.c_str());
    };
    ListCompilation compilation;
    auto add = [&](const QString& name, const QString& path, bool folder, int depth) {
        ListCompilation::Node node;
        node.data.Name = name;
        node.data.Path = path;
        node.data.IsFolder = folder;
        node.depth = depth;
        compilation.nodes.push_back(node);
    };
    add(QStringLiteral("x"), source("x"), false, 0);
    add(QStringLiteral("x"), QString(), true, 0); // a folder named like the file before it
    add(QStringLiteral("a.txt"), source("a.txt"), false, 1);
    add(QStringLiteral("b"), QString(), true, 1);
    add(QStringLiteral("c.txt"), source("c.txt"), false, 2);
    add(QStringLiteral("gone.txt"), QFile::decodeName((home.UserFolder() / "gone.txt").c_str()),
        false, 0);
    add(QString(300, QLatin1Char('n')), source("long.txt"), false, 0);
    add(QStringLiteral("kept"), QString(), true, 0);
    add(QStringLiteral("after.txt"), source("after.txt"), false, 1);

    recorder::TVrexBurnerPro burner;
    burner.ClearCompilation();
    int folderPauses = 0;
    const CompilationCopyResult result =
        CopyCompilation(compilation, burner, [&] { ++folderPauses; });

    EXPECT_EQ(result.files, 2); // x and kept/after.txt
    EXPECT_EQ(result.folders, 1);
    EXPECT_EQ(folderPauses, 2); // after each folder that was made or tried at its place
    std::vector<std::pair<QString, QString>> failures;
    for (const CopyFailure& failure : result.failures)
        failures.emplace_back(QFileInfo(failure.path).fileName(), failure.reason);
    ASSERT_EQ(failures.size(), 6u);
    EXPECT_EQ(failures[0].first, QStringLiteral("x"));
    EXPECT_TRUE(failures[0].second.contains(QStringLiteral("folder could not be added")));
    for (size_t i = 1; i <= 3; ++i) // a.txt, b and c.txt below it
        EXPECT_TRUE(failures[i].second.contains(QStringLiteral("its folder \"x\""))) << i;
    EXPECT_EQ(failures[4].first, QStringLiteral("gone.txt"));
    EXPECT_EQ(failures[4].second, QStringLiteral("No such file or directory"));
    EXPECT_EQ(failures[5].second, QStringLiteral("the name is too long for the disc"));
}
