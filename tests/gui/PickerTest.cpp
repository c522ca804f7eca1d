// The files-and-folders picker, the folder picker and the properties window, on a temporary
// tree of the test's own.

#include "CompilationFixture.h"
#include "core/TextHelpers.h"
#include "windows/FormProperties.h"
#include "windows/FormSelectFilesDirectories.h"
#include "windows/FormSelectFolder.h"

#include <QAction>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::test;
using ::testing::ElementsAre;

namespace {

// The picker open on the user folder with its list loaded.
TFormSelectFilesDirectories* OpenPicker(CompilationFixture& f, int expectedEntries)
{
    f.Services().Settings().AddWindowFolder = f.SourcePath("");
    f.Area().ActionAddFiles->trigger();
    auto* picker = f.Services().MainWidget()->findChild<TFormSelectFilesDirectories*>();
    if (!picker)
        return nullptr;
    QFileSystemModel& model = picker->ListModel();
    const QModelIndex root = picker->FileList().rootIndex();
    // Listed, and sorted (the model sorts on a timer of its own).
    if (!WaitUntil([&] { return model.rowCount(root) == expectedEntries; }, 5000))
        return nullptr;
    WaitUntil([&] {
        QStringList names;
        for (int row = 0; row < model.rowCount(root); ++row)
            names << model.index(row, 0, root).data().toString();
        QStringList sorted = names;
        std::sort(sorted.begin(), sorted.end(), [&](const QString& a, const QString& b) {
            const bool da = model.isDir(model.index(picker->CurrentFolder() + u'/' + a));
            const bool db = model.isDir(model.index(picker->CurrentFolder() + u'/' + b));
            return da != db ? da : QString::localeAwareCompare(a, b) < 0;
        });
        return names == sorted;
    }, 2000);
    return picker;
}

void SelectInList(TFormSelectFilesDirectories& picker, const QStringList& names)
{
    QFileSystemModel& model = picker.ListModel();
    auto* selection = picker.FileList().selectionModel();
    selection->clearSelection();
    for (const QString& name : names) {
        const QModelIndex index = model.index(picker.CurrentFolder() + u'/' + name);
        selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

} // namespace

TEST(FilesPicker, AddsTheListSelectionOrTheTreeSelectionAndNeverChangesAFile)
{
    CompilationFixture f;
    f.Write("one.txt", "1");
    f.Write(".hidden", "22");
    f.Write("folder/inside.txt", "333");
    f.Write("a.m3u", "one.txt\n");
    f.Write("b.m3u", "folder/inside.txt\n");
    TFormSelectFilesDirectories* picker = OpenPicker(f, 5);
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->ListModel().isReadOnly());
    EXPECT_EQ(picker->FileList().editTriggers(), QAbstractItemView::NoEditTriggers);

    SelectInList(*picker, {".hidden", "one.txt"});
    picker->ActionAdd->trigger();
    EXPECT_THAT(f.Dump(), ElementsAre(".hidden|2", "one.txt|1"));

    // Two playlists: their entries.
    f.Model().Clear();
    SelectInList(*picker, {"a.m3u", "b.m3u"});
    picker->ActionAdd->trigger();
    EXPECT_THAT(f.Dump(), ElementsAre("one.txt|1", "inside.txt|3"));

    // Nothing chosen in the list: the tree's folder.
    f.Model().Clear();
    picker->FileList().clearSelection();
    picker->FolderTree().selectionModel()->select(
        picker->FolderTree().currentIndex(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    picker->ActionAdd->trigger();
    ASSERT_EQ(f.Model().rowCount(), 1);
    EXPECT_EQ(f.Model().Root().children[0]->data.Path, f.SourcePath("").chopped(1));

    // Delete and F2 on the list leave the file where it is; a rename through the model fails.
    SelectInList(*picker, {"one.txt"});
    picker->FileList().setCurrentIndex(picker->ListModel().index(f.SourcePath("one.txt")));
    QTest::keyClick(&picker->FileList(), Qt::Key_Delete);
    QTest::keyClick(&picker->FileList(), Qt::Key_F2);
    EXPECT_FALSE(picker->ListModel().setData(picker->ListModel().index(f.SourcePath("one.txt")), "renamed.txt"));
    EXPECT_TRUE(std::filesystem::exists(f.Source("one.txt")));
    EXPECT_FALSE(std::filesystem::exists(f.Source("renamed.txt")));
}

TEST(FilesPicker, ClosingStoresTheFolderAndGeometryThatTheNextOpeningUses)
{
    CompilationFixture f;
    f.Write("sub/x.txt");
    TFormSelectFilesDirectories* picker = OpenPicker(f, 1);
    ASSERT_NE(picker, nullptr);
    picker->Browse(f.SourcePath("sub"));
    picker->setGeometry(40, 50, 700, 480);
    QPointer<TFormSelectFilesDirectories> watched(picker);
    picker->ActionClose->trigger();
    ASSERT_TRUE(WaitUntil([&] { return watched.isNull(); }, 3000));
    const SettingsRecord& settings = f.Services().Settings();
    EXPECT_EQ(settings.AddWindowFolder, f.SourcePath("sub"));
    EXPECT_EQ(settings.AddWindowWidth, 700);
    EXPECT_EQ(settings.AddWindowHeight, 480);
    f.Area().ActionAddFiles->trigger();
    auto* again = f.Services().MainWidget()->findChild<TFormSelectFilesDirectories*>();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->CurrentFolder(), f.SourcePath("sub"));
    EXPECT_EQ(again->size(), QSize(700, 480));
    again->close();
}

TEST(FolderPicker, StartsOnTheGivenFolderAndAnswersMinusOneWhenCancelled)
{
    CompilationFixture f;
    f.MakeFolder("start/below");
    QString value = f.SourcePath("start");
    {
        TFormSelectFolder picker(f.Services(), value, nullptr);
        picker.show();
        EXPECT_EQ(value, "-1");
        QFileSystemModel* model = qobject_cast<QFileSystemModel*>(picker.Tree().model());
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->filePath(picker.Tree().currentIndex()), f.SourcePath("start"));
        picker.CancelButton().click();
        EXPECT_EQ(value, "-1");
    }
    value = f.SourcePath("start");
    TFormSelectFolder picker(f.Services(), value, nullptr);
    picker.show();
    picker.Browse(f.SourcePath("start/below"));
    picker.OkButton().click();
    EXPECT_EQ(value, f.SourcePath("start/below"));
}

TEST(Properties, FoldersShowCountsAndFilesTheRunLine)
{
    CompilationFixture f;
    f.Write("box/a.txt", std::string(2048, 'a'));
    f.Write("box/inner/b.txt", "b");
    f.Area().AddDroppedPaths({f.SourcePath("box")});
    f.Dialogs().AnswerText(QStringLiteral("Mine"));
    QueueNode* mine = f.Area().CreateFolderNode(nullptr);

    f.Area().ShowProperties(f.Find("box"));
    auto* window = f.Services().MainWidget()->findChild<TFormProperties*>();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "box");
    EXPECT_TRUE(window->CountsVisible());
    EXPECT_FALSE(window->RunLineVisible());
    EXPECT_EQ(window->ValueText(9), "2");
    EXPECT_EQ(window->ValueText(10), "1");
    EXPECT_EQ(window->ValueText(6), FormatSize(kUnitBytes, 2, 2049) + " - " + FormatSize(kUnitKB, 2, 2049) +
                                        " - " + FormatSize(kUnitMB, 2, 2049) + " - " + FormatSize(kUnitGB, 2, 2049));
    EXPECT_EQ(window->ValueText(8), "D");
    window->close();
    QCoreApplication::processEvents();

    f.Area().ShowProperties(f.Find("box/a.txt"));
    window = f.Services().MainWidget()->findChild<TFormProperties*>();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->RunLineVisible());
    EXPECT_FALSE(window->CountsVisible());
    EXPECT_EQ(window->ValueText(0), f.SourcePath("box/a.txt"));
    window->close();
    QCoreApplication::processEvents();

    f.Area().ShowProperties(mine);
    window = f.Services().MainWidget()->findChild<TFormProperties*>();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->ValueText(0), f.Text(4, 3));
    window->close();
}
