// Files arriving from outside: drops from the file manager as real drag events, the clipboard
// and playlists.

#include "CompilationFixture.h"
#include "windows/CompilationView.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QUrl>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(CompilationInput, ADropOfThreeFilesAddsTheSecondAndThirdFirstAndRefusesRemoteAddresses)
{
    CompilationFixture f;
    f.Write("A.txt");
    f.Write("B.txt", "bb");
    f.Write("C.txt", "ccc");
    ASSERT_TRUE(f.DropUrls({QUrl::fromLocalFile(f.SourcePath("A.txt")), QUrl::fromLocalFile(f.SourcePath("B.txt")),
                            QUrl(QStringLiteral("https://example.invalid/remote.txt")),
                            QUrl::fromLocalFile(f.SourcePath("C.txt"))}));
    EXPECT_THAT(f.Dump(), ElementsAre("B.txt|2", "C.txt|3", "A.txt|1"));
    EXPECT_THAT(f.LogText().toStdString(),
                HasSubstr(f.Services().Langs().GetLangTextWith(
                    11, 124, {{"<#filename>", "https://example.invalid/remote.txt"}}).toStdString()));
    // The logging refresh after the drop: the totals are in the log.
    EXPECT_THAT(f.LogText().toStdString(), HasSubstr(f.Services().Langs().GetLangTextWith(
                                               11, 32, {{"<#filesdirectories>", "3"}}).toStdString()));
    // A drop with nothing local in it is refused.
    EXPECT_FALSE(f.DropUrls({QUrl(QStringLiteral("sftp://host/file"))}));
    EXPECT_EQ(f.Model().rowCount(), 3);
}

TEST(CompilationInput, FilesDroppedOnTheWindowAreAddedLikeOnTheTree)
{
    CompilationFixture f;
    f.Write("one.txt");
    f.Write("two.txt");
    f.Area().AcceptFileDropsOn(f.Window());
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(f.SourcePath("one.txt")), QUrl::fromLocalFile(f.SourcePath("two.txt"))});
    const QPoint corner(2, 2);
    QDragEnterEvent enter(corner, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&f.Window(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(corner), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&f.Window(), &drop);
    EXPECT_THAT(f.Dump(), ElementsAre("two.txt|1", "one.txt|1"));
}

TEST(CompilationInput, PasteTakesTheClipboardFileListWithoutCuttingLongPaths)
{
    CompilationFixture f;
    std::string deep = "p";
    while (deep.size() < 300)
        deep += "/folder-with-a-long-name";
    f.Write(deep + "/end.txt", "1234");
    const QString longPath = f.SourcePath(deep + "/end.txt");
    ASSERT_GT(longPath.size(), 260);
    QGuiApplication::clipboard()->setText(QStringLiteral("no files"));
    EXPECT_FALSE(f.Area().ActionPaste->isEnabled());
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(longPath)});
    QGuiApplication::clipboard()->setMimeData(data);
    EXPECT_TRUE(f.Area().ActionPaste->isEnabled());
    f.Area().ActionPaste->trigger();
    ASSERT_EQ(f.Model().rowCount(), 1);
    EXPECT_EQ(f.Model().Root().children[0]->data.Path, longPath);
    EXPECT_EQ(f.Model().Root().children[0]->data.Size, 4);
    // The GNOME file manager's own format.
    f.Write("gnome.txt");
    auto* gnome = new QMimeData;
    gnome->setData(QStringLiteral("x-special/gnome-copied-files"),
                   "copy\n" + QUrl::fromLocalFile(f.SourcePath("gnome.txt")).toEncoded());
    QGuiApplication::clipboard()->setMimeData(gnome);
    f.Area().ActionPaste->trigger();
    EXPECT_EQ(f.Model().rowCount(), 2);
    QGuiApplication::clipboard()->clear();
}

TEST(CompilationInput, PlaylistsAddTheirLocalEntries)
{
    CompilationFixture f;
    f.Write("music/one.mp3", "1");
    f.Write("music/sub/two.mp3", "22");
    f.Write("elsewhere/three & four.mp3", "333");
    f.Write("music/five.mp3", "55555");
    f.Write("music/:colon.mp3", "666666");
    f.Write("music/list.m3u",
            "#EXTM3U\r\n"
            "#EXTINF:123,One\r\n"
            "one.mp3\r\n"
            "\r\n"
            "  sub/two.mp3  \r\n"
            "http://radio.example.invalid/stream\r\n"
            "missing.mp3\r\n"
            ":colon.mp3\r\n");
    f.Write("music/list.asx",
            "<ASX version=\"3.0\">\n"
            "<Entry><REF href=\"../elsewhere/three &amp; four.mp3\"/></Entry>\n"
            "<Entry><ref href='five.mp3'/></Entry>\n"
            "<Entry><REF href=\"mms://media.example.invalid/x.wma\"/></Entry>\n"
            "</ASX>\n");
    ASSERT_TRUE(f.DropUrls({QUrl::fromLocalFile(f.SourcePath("music/list.m3u")),
                            QUrl::fromLocalFile(f.SourcePath("music/list.asx"))}));
    EXPECT_THAT(f.Dump(), ElementsAre("one.mp3|1", "two.mp3|2", ":colon.mp3|6", "three & four.mp3|3", "five.mp3|5"));
    const std::string log = f.LogText().toStdString();
    const Languages& texts = f.Services().Langs();
    EXPECT_THAT(log, HasSubstr(texts.GetLangTextWith(11, 124, {{"<#filename>", "http://radio.example.invalid/stream"}}).toStdString()));
    EXPECT_THAT(log, HasSubstr(texts.GetLangTextWith(11, 124, {{"<#filename>", "mms://media.example.invalid/x.wma"}}).toStdString()));
    EXPECT_THAT(log, HasSubstr(texts.GetLangTextWith(11, 120, {{"<#filename>", f.SourcePath("music/missing.mp3")}}).toStdString()));
    // A playlist among other files is a file like the others.
    CompilationFixture g;
    g.Write("list.m3u", "x.mp3\n");
    g.Write("x.mp3");
    g.Area().AddDroppedPaths({g.SourcePath("list.m3u"), g.SourcePath("x.mp3")});
    EXPECT_THAT(g.Dump(), ElementsAre("x.mp3|1", "list.m3u|6"));
}

TEST(CompilationInput, AnAddBatchShowsItsCountersAndEndsWithTheCaptionReset)
{
    CompilationFixture f;
    for (int i = 0; i < 30; ++i)
        f.Write("many/file " + std::to_string(i) + ".txt");
    QSignalSpy caption(&f.Area(), &CompilationArea::addBatchCaption);
    f.Area().AddDroppedPaths({f.SourcePath("many")});
    ASSERT_GE(caption.count(), 2);
    EXPECT_EQ(caption.at(caption.count() - 2).at(0).toString(),
              f.Services().Langs().GetLangTextWith(11, 6, {{"<#filesdirectories>", "31"}}));
    EXPECT_TRUE(caption.last().at(0).toString().isEmpty());
    EXPECT_FALSE(f.Area().AddBatchRunning());
    EXPECT_TRUE(f.Model().flags(f.Model().index(0, 0)) & Qt::ItemIsEditable);
}
