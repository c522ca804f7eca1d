// Editing the compilation: new folders, renames, moves inside the tree, deletes, sorting and the
// state of the actions.

#include "CompilationFixture.h"
#include "windows/CompilationView.h"

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::test;
using ::testing::ElementsAre;

namespace {

struct FolderNameCase
{
    QString typed;
    QStringList dump;   // after the new folder was asked for
    QString message;    // empty: no message; else the text key as "0" or "1" with the value
};

void FocusRow(CompilationFixture& f, const QueueNode* node)
{
    f.Area().View().setCurrentIndex(f.Model().IndexOf(node));
}

} // namespace

TEST(CompilationEdit, NewFolderNamesFollowTheRules)
{
    const QString long200(200, u'f');
    const struct
    {
        QString typed;
        QString added;   // empty: nothing added
        int messageKey;  // -1: none; 0 invalid; 1 duplicate
        QString value;
    } cases[] = {
        {QStringLiteral("Music"), QStringLiteral("Music"), -1, {}},
        {QStringLiteral("   "), {}, -1, {}},
        {QStringLiteral("a*b"), {}, 0, QStringLiteral("a*b")},
        {QStringLiteral("DOCS"), {}, 1, QStringLiteral("DOCS")},
        {QStringLiteral("x;y"), QStringLiteral("x_y"), -1, {}},
        {long200, QString(106, u'f'), -1, {}},
    };
    for (const auto& c : cases) {
        CompilationFixture f;
        f.Dialogs().AnswerText(QStringLiteral("docs"));
        ASSERT_NE(f.Area().CreateFolderNode(nullptr), nullptr);
        f.Dialogs().Forget();
        f.Dialogs().AnswerText(c.typed);
        QueueNode* added = f.Area().CreateFolderNode(nullptr);
        if (c.added.isEmpty()) {
            EXPECT_EQ(added, nullptr) << c.typed.toStdString();
            EXPECT_EQ(f.Model().rowCount(), 1);
        } else {
            ASSERT_NE(added, nullptr) << c.typed.toStdString();
            EXPECT_EQ(added->data.Name, c.added);
            EXPECT_TRUE(added->data.Path.isEmpty());
            EXPECT_EQ(added->data.Attributes, 16u);
            EXPECT_EQ(f.Model().data(f.Model().IndexOf(added, VirtualStringTreeQueue::kColumnPath)).toString(),
                      f.Text(4, 3));
        }
        QStringList messages;
        for (const auto& asked : f.Dialogs().AskedSoFar())
            if (asked.kind == QLatin1String("message"))
                messages << asked.text;
        if (c.messageKey < 0)
            EXPECT_TRUE(messages.isEmpty()) << c.typed.toStdString();
        else
            EXPECT_EQ(messages, QStringList{c.messageKey == 0
                                                ? f.Services().Langs().GetLangTextWith(1, 0, {{"<#value>", c.value}})
                                                : f.Services().Langs().GetLangTextWith(1, 1, {{"<#value>", c.value}})});
    }
}

TEST(CompilationEdit, RenameInPlaceRefusesInvalidDuplicateAndCaseOnlyNames)
{
    CompilationFixture f;
    f.Write("Track");
    f.Write("other.txt");
    f.Area().AddDroppedPaths({f.SourcePath("other.txt"), f.SourcePath("Track")});
    QueueNode* track = f.Find(QStringLiteral("Track"));
    ASSERT_NE(track, nullptr);
    const QModelIndex index = f.Model().IndexOf(track);
    EXPECT_FALSE(f.Model().setData(index, QStringLiteral("track")));
    EXPECT_FALSE(f.Model().setData(index, QStringLiteral("OTHER.TXT")));
    EXPECT_FALSE(f.Model().setData(index, QStringLiteral("a|b")));
    EXPECT_FALSE(f.Model().setData(index, QStringLiteral("  ")));
    EXPECT_EQ(track->data.Name, "Track");
    EXPECT_EQ(f.Dialogs().AskedSoFar().size(), 3u);
    // Through the editor, as the user types it.
    CompilationView& view = f.Area().View();
    FocusRow(f, track);
    view.edit(index);
    auto* editor = view.findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Renamed;1"));
    EXPECT_EQ(editor->text(), "Renamed;1");
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits on its next turn of the event loop.
    EXPECT_TRUE(WaitUntil([&] { return track->data.Name == "Renamed;1"; }, 2000));
    // Ignored while a project loads.
    f.Model().SetLoadingProject(true);
    EXPECT_FALSE(f.Model().setData(index, QStringLiteral("Later")));
    f.Model().SetLoadingProject(false);
}

TEST(CompilationEdit, MovesIntoItselfOrCreatingDuplicatesAreRefused)
{
    CompilationFixture f;
    f.Write("top/inner/deep.txt");
    f.Write("top/same.txt");
    f.Write("same.txt");
    f.Write("loose.txt");
    f.Area().AddDroppedPaths({f.SourcePath("same.txt"), f.SourcePath("loose.txt"), f.SourcePath("top")});
    // order: loose.txt, top, same.txt
    f.Area().View().expandAll();
    QueueNode* top = f.Find(QStringLiteral("top"));
    QueueNode* inner = f.Find(QStringLiteral("top/inner"));
    ASSERT_TRUE(top && inner);
    const QStringList before = f.Dump();

    auto drag = [&](std::vector<QueueNode*> nodes, QueueNode* onto) {
        QModelIndexList indexes;
        for (QueueNode* node : nodes)
            indexes << f.Model().IndexOf(node);
        std::unique_ptr<QMimeData> data(f.Model().mimeData(indexes));
        return f.DropMime(data.get(), f.RowCentre(onto), Qt::MoveAction);
    };
    drag({top}, inner);
    EXPECT_EQ(f.Dump(), before);
    drag({f.Find(QStringLiteral("same.txt"))}, top);
    EXPECT_EQ(f.Dump(), before);
    const auto& asked = f.Dialogs().AskedSoFar();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].text, f.Text(1, 20));
    EXPECT_EQ(asked[1].text, f.Services().Langs().GetLangTextWith(1, 1, {{"<#value>", "same.txt"}}));

    // Renamed and moved entries of an added folder still name their own files.
    const auto pathShown = [&](const char* slashPath) {
        return f.Model().data(f.Model().IndexOf(f.Find(slashPath), VirtualStringTreeQueue::kColumnPath)).toString();
    };
    ASSERT_TRUE(f.Model().setData(f.Model().IndexOf(inner), QStringLiteral("renamed")));
    EXPECT_EQ(pathShown("top/renamed"), f.SourcePath("top/inner"));
    EXPECT_EQ(pathShown("top/renamed/deep.txt"), f.SourcePath("top/inner/deep.txt"));
    std::unique_ptr<QMimeData> deep(f.Model().mimeData({f.Model().IndexOf(f.Find("top/renamed/deep.txt"))}));
    ASSERT_TRUE(f.DropMime(deep.get(), f.RowCentre(f.Find("top")), Qt::MoveAction));
    EXPECT_EQ(pathShown("top/deep.txt"), f.SourcePath("top/inner/deep.txt"));
    std::unique_ptr<QMimeData> back(f.Model().mimeData({f.Model().IndexOf(f.Find("top/deep.txt"))}));
    ASSERT_TRUE(f.DropMime(back.get(), f.RowCentre(inner), Qt::MoveAction));
    ASSERT_TRUE(f.Model().setData(f.Model().IndexOf(inner), QStringLiteral("inner")));

    // A good move: the loose file into the inner folder, as its last child.
    drag({f.Find(QStringLiteral("loose.txt"))}, inner);
    EXPECT_THAT(f.Dump(), ElementsAre("top/", "  inner/", "    deep.txt|1", "    loose.txt|1", "  same.txt|1",
                                      "same.txt|1"));
}

TEST(CompilationEdit, DeletingAFolderWithItsSelectedChildDeletesBoth)
{
    CompilationFixture f;
    f.Write("box/child.txt");
    f.Write("keep.txt");
    f.Area().AddDroppedPaths({f.SourcePath("keep.txt"), f.SourcePath("box")});
    f.Area().View().expandAll();
    auto* selection = f.Area().View().selectionModel();
    selection->select(f.Model().IndexOf(f.Find("box")), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->select(f.Model().IndexOf(f.Find("box/child.txt")), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    f.Dialogs().AnswerQuestion(Answer::Yes);
    f.Area().ActionDeleteSelected->trigger();
    EXPECT_EQ(f.Dump(), QStringList{"keep.txt|1"});
    // Delete all: a No keeps everything, a Yes clears.
    f.Dialogs().AnswerQuestion(Answer::No);
    f.Area().ActionDeleteAll->trigger();
    EXPECT_EQ(f.Model().rowCount(), 1);
    f.Dialogs().AnswerQuestion(Answer::Yes);
    f.Area().ActionDeleteAll->trigger();
    EXPECT_EQ(f.Model().rowCount(), 0);
}

TEST(CompilationEdit, SortPutsKnownFoldersFirstAndOnlyTheNameColumnSorts)
{
    CompilationFixture f;
    f.Write("b.txt");
    f.Write("A.txt");
    f.Write("zdir/inner/x.txt");
    f.Area().AddDroppedPaths({f.SourcePath("zdir"), f.SourcePath("b.txt"), f.SourcePath("A.txt")});
    // Added: b.txt, A.txt, zdir. Only zdir's details are loaded (drawn); inner never was.
    f.Model().LoadNodeDetails(*f.Find("zdir"));
    auto* header = f.Area().View().header();
    const auto click = [header](int column) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    };
    click(VirtualStringTreeQueue::kColumnName);
    EXPECT_THAT(f.Dump(), ElementsAre("zdir/", "  inner/", "    x.txt|1", "A.txt|1", "b.txt|1"));
    click(VirtualStringTreeQueue::kColumnName);
    EXPECT_THAT(f.Dump(), ElementsAre("b.txt|1", "A.txt|1", "zdir/", "  inner/", "    x.txt|1"));
    click(VirtualStringTreeQueue::kColumnSize);
    EXPECT_EQ(header->sortIndicatorSection(), -1);
}

TEST(CompilationEdit, ActionsFollowTheCompilation)
{
    CompilationFixture f;
    QAction burn, burnAudio, saveImage, print;
    f.Area().SetRecordingActions({&burn, &burnAudio, &saveImage, &print});
    CompilationArea& a = f.Area();
    EXPECT_TRUE(a.ActionNewFolder->isEnabled());
    for (QAction* action : {a.ActionRename, a.ActionDeleteAll, a.ActionSaveProject, &burn, &print})
        EXPECT_FALSE(action->isEnabled());
    // Folders only: still nothing to burn.
    f.Dialogs().AnswerText(QStringLiteral("empty"));
    a.CreateFolderNode(nullptr);
    a.RefreshActions(true);
    EXPECT_FALSE(burn.isEnabled());
    f.Write("song.wav", std::string(44, '\0'));
    f.Write("text.txt");
    a.AddDroppedPaths({f.SourcePath("text.txt")});
    EXPECT_TRUE(burn.isEnabled());
    EXPECT_FALSE(burnAudio.isEnabled());
    EXPECT_EQ(burn.text(), f.Text(2, 14));
    EXPECT_FALSE(a.ActionRename->isEnabled());
    a.View().setCurrentIndex(f.Model().index(0, 0));
    a.RefreshActions(true);
    EXPECT_TRUE(a.ActionRename->isEnabled());
    EXPECT_TRUE(a.ActionProperties->isEnabled());
    // The log and the status texts of a logging refresh.
    f.ClearLog();
    a.RefreshActions(false);
    EXPECT_THAT(f.LogText().toStdString(),
                ::testing::HasSubstr(f.Services().Langs().GetLangTextWith(11, 32, {{"<#filesdirectories>", "2"}}).toStdString()));
    EXPECT_EQ(a.DurationStatusText(), f.Text(15, 2));
    // While a job runs nothing edits the tree.
    const auto token = f.Services().Job().Begin(JobKind::DataRecording);
    EXPECT_FALSE(a.ActionDeleteAll->isEnabled());
    EXPECT_FALSE(a.ActionNewFolder->isEnabled());
    EXPECT_FALSE(a.ActionLoadProject->isEnabled());
    f.Services().Job().End(token);
    EXPECT_TRUE(a.ActionDeleteAll->isEnabled());
}

TEST(CompilationEdit, TheHeaderLayoutIsKeptInTheSettingsAndBadBytesAreRefused)
{
    CompilationFixture f;
    CompilationView& view = f.Area().View();
    EXPECT_EQ(view.columnWidth(VirtualStringTreeQueue::kColumnName), 250);
    EXPECT_EQ(view.columnWidth(VirtualStringTreeQueue::kColumnSize), 120);
    view.setColumnWidth(VirtualStringTreeQueue::kColumnPath, 333);
    const QByteArray stored = f.Services().Settings().QueueHeaderLayout;
    ASSERT_FALSE(stored.isEmpty());
    {
        QWidget other;
        CompilationArea again(f.Services(), &other);
        EXPECT_EQ(again.View().columnWidth(VirtualStringTreeQueue::kColumnPath), 333);
    }
    EXPECT_FALSE(view.RestoreHeaderLayout(QByteArray("not a header state")));
    EXPECT_EQ(view.columnWidth(VirtualStringTreeQueue::kColumnPath), 333);
}
