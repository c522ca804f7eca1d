// The printed list: the page's HTML against golden text, and the print window as the user
// drives it (live view, stored styling, PDF read back with pdftotext, preview, picture checks).

#include "FakeMainWindowServices.h"
#include "GuiTestSupport.h"
#include "PrintPage.h"
#include "windows/ColorComboBox.h"
#include "windows/PrintWindow.h"

#include "core/TextHelpers.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QImage>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QSpinBox>
#include <QTextDocument>
#include <QTextFrame>
#include <QStandardPaths>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace quillmere;

namespace {

const QDateTime kNow(QDate(2025, 2, 1), QTime(10, 11, 12, 13));

QueueNodeData File(const QString& name, const QString& path, int64_t size = 10)
{
    QueueNodeData d;
    d.Name = name;
    d.Path = path;
    d.TypeName = QStringLiteral("Text");
    d.Size = size;
    d.Attributes = 1 | 32;
    d.DetailsLoaded = true;
    return d;
}

QueueNodeData Folder(const QString& name, const QString& path = {})
{
    QueueNodeData d;
    d.Name = name;
    d.Path = path;
    d.TypeName = QStringLiteral("Folder");
    d.IsFolder = true;
    d.Attributes = 16;
    d.DetailsLoaded = true;
    return d;
}

// A top-level file, a folder made in the compilation holding a name with markup characters,
// and a subfolder with a file.
test::ListCompilation SampleCompilation()
{
    test::ListCompilation c;
    c.nodes.push_back({File(QStringLiteral("a.txt"), QStringLiteral("/data/a.txt")), 0, true});
    c.nodes.push_back({Folder(QStringLiteral("Music")), 0, false});
    c.nodes.push_back({File(QStringLiteral("Tom & Jerry <live>.mp3"), QStringLiteral("/m/\"t\".mp3")), 1, false});
    c.nodes.push_back({Folder(QStringLiteral("Sub"), QStringLiteral("/m/sub")), 1, false});
    c.nodes.push_back({File(QStringLiteral("z.txt"), QStringLiteral("/m/sub/z.txt")), 2, false});
    return c;
}

SettingsRecord PlainSettings()
{
    SettingsRecord s = DefaultSettings(ApplyEnvironment{});
    for (PrintElement& e : s.PrintElements)
        e.FontName = QStringLiteral("Arial");
    return s;
}

QStringList Page(const SettingsRecord& s, const ICompilationSource& c, const QUrl& image = {})
{
    PrintPageInput input;
    input.settings = &s;
    input.volumeName = QStringLiteral("Disc 1");
    input.now = kNow;
    input.defaultFontFace = QStringLiteral("Arial");
    input.manuallyCreatedText = QStringLiteral("MANUALLY CREATED");
    input.backgroundImage = image;
    return BuildPrintPage(input, c);
}

QString NameCell(const QString& text, int width)
{
    return QStringLiteral("<td align=\"left\" valign=\"top\" width=\"%1%\" bgcolor=\"#FFFFFF\"><font "
                          "style=\"font-size:8pt\" color=\"#000000\" face=\"Arial\">%2</font></td>")
        .arg(width)
        .arg(text);
}

} // namespace

TEST(PrintPage, ColoursAsRedGreenBlue)
{
    const std::vector<std::pair<int, QString>> colours{
        {0, "000000"}, {16777215, "FFFFFF"}, {255, "FF0000"}, {65535, "FFFF00"}, {16711680, "0000FF"}, {0x0A0B0C, "0C0B0A"}};
    for (const auto& [stored, html] : colours)
        EXPECT_EQ(ColorToHtml(stored), html) << stored;
}

TEST(PrintPage, CellPiecesAndTheExampleLine)
{
    const PrintCellPage whitePage;
    EXPECT_EQ(BuildPrintCell(QStringLiteral("a.txt"), 0, 16777215, 0, false, false, true, 8, 50,
                             QStringLiteral("Arial"), whitePage),
              QStringLiteral("<td align=\"left\" valign=\"top\" width=\"50%\" bgcolor=\"#FFFFFF\"><font "
                             "style=\"font-size:8pt\" color=\"#000000\" face=\"Arial\"><strong>a.txt</strong>"
                             "</font></td>"));
    // All styles, right aligned; a white cell on a coloured page and any cell on a picture
    // leave the colour out; text and face are escaped.
    EXPECT_EQ(BuildPrintCell(QStringLiteral("x<y"), 255, 16777215, 2, true, true, true, 12, 33,
                             QStringLiteral("A\"B"), PrintCellPage{false, 65535}),
              QStringLiteral("<td align=\"right\" valign=\"top\" width=\"33%\" ><font style=\"font-size:12pt\" "
                             "color=\"#FF0000\" face=\"A&quot;B\"><strong><em><u>x&lt;y</strong></em></u>"
                             "</font></td>"));
    EXPECT_TRUE(BuildPrintCell(QStringLiteral("c"), 0, 65535, 1, false, false, false, 8, 100, QStringLiteral("F"),
                               PrintCellPage{false, 0})
                    .startsWith(QStringLiteral("<td align=\"center\" valign=\"top\" width=\"100%\" bgcolor=\"#FFFF00\">")));
    EXPECT_TRUE(BuildPrintCell(QStringLiteral("c"), 0, 65535, 0, false, false, false, 8, 100, QStringLiteral("F"),
                               PrintCellPage{true, 16777215})
                    .contains(QStringLiteral("width=\"100%\" ><font")));
}

TEST(PrintPage, DefaultPageIsTheTitleTableAndTheNamesDepthFirst)
{
    const test::ListCompilation c = SampleCompilation();
    const QString table = QStringLiteral("<table border=\"1\" cellpadding=\"1\" cellspacing=\"1\" width=\"100%\">");
    QStringList expected{
        "<html>", "<head>", "<title>Disc 1 01/02/2025 10:11:12:013</title>", "</head>",
        "<body topmargin=\"0\" leftmargin=\"0\"  bgcolor=\"#FFFFFF\">", table, "<tr>",
        "<td align=\"left\" valign=\"top\" width=\"100%\" bgcolor=\"#000000\"><font style=\"font-size:8pt\" "
        "color=\"#FFFFFF\" face=\"Arial\">Compilation Title</font></td>",
        "</tr>", "</table>", table};
    for (const QString& name : {QStringLiteral("a.txt"), QStringLiteral("Music"),
                                QStringLiteral("Tom &amp; Jerry &lt;live&gt;.mp3"), QStringLiteral("Sub"),
                                QStringLiteral("z.txt")})
        expected << "<tr>" << NameCell(name, 100) << "</tr>";
    expected << "</table>" << "</body>";
    EXPECT_EQ(Page(PlainSettings(), c).join(u'\n').toStdString(), expected.join(u'\n').toStdString());
}

TEST(PrintPage, ColumnsSelectionAndBackground)
{
    const test::ListCompilation c = SampleCompilation();
    const auto rowsOf = [](const QStringList& page) {
        // The list table is the last table of the page.
        const qsizetype start = page.lastIndexOf(page[5]);
        return page.mid(start + 1, page.size() - start - 3);
    };

    SettingsRecord three = PlainSettings();
    three.PrintElements[kPrintPath].Included = true;
    three.PrintElements[kPrintType].Included = true;
    const QStringList threeRows = rowsOf(Page(three, c));
    ASSERT_EQ(threeRows.size(), 5 * 5);
    EXPECT_TRUE(threeRows[1].contains(QStringLiteral("width=\"33%\"")));
    // Folder made in the compilation, escaped path, yellow path cells.
    EXPECT_TRUE(threeRows[7].contains(QStringLiteral(">MANUALLY CREATED<")));
    EXPECT_TRUE(threeRows[7].contains(QStringLiteral("bgcolor=\"#FFFF00\"")));
    EXPECT_TRUE(threeRows[12].contains(QStringLiteral(">/m/&quot;t&quot;.mp3<")));
    EXPECT_TRUE(threeRows[17].contains(QStringLiteral(">/m/sub<")));

    SettingsRecord none = PlainSettings();
    none.PrintElements[kPrintName].Included = false;
    none.PrintElements[kPrintTitle].Included = false;
    QStringList emptyRows;
    for (int i = 0; i < 5; ++i)
        emptyRows << "<tr>" << "</tr>";
    const QStringList nonePage = Page(none, c);
    EXPECT_EQ(nonePage.mid(6, 10), emptyRows);
    EXPECT_EQ(nonePage.size(), 6 + 10 + 2);

    SettingsRecord selected = PlainSettings();
    selected.PrintSelection = 1;
    const QStringList onlyA = Page(selected, c);
    EXPECT_EQ(rowsOf(onlyA).join(u'|').toStdString(), (QStringList{"<tr>", NameCell("a.txt", 100), "</tr>"}).join(u'|').toStdString());
    test::ListCompilation noneSelected = SampleCompilation();
    noneSelected.nodes[0].selected = false;
    const QStringList titleOnly = Page(selected, noneSelected);
    EXPECT_EQ(titleOnly.mid(titleOnly.size() - 4).join(u'|'),
              QStringLiteral("</table>|<table border=\"1\" cellpadding=\"1\" cellspacing=\"1\" width=\"100%\">|</table>|</body>"));

    // Attributes and the folder total (shown only when folder sizes are on).
    SettingsRecord attrs = PlainSettings();
    attrs.PrintElements[kPrintName].Included = false;
    attrs.PrintElements[kPrintAttributes].Included = true;
    attrs.PrintElements[kPrintSizeDuration].Included = true;
    attrs.ShowFolderSize = true;
    const QStringList attrRows = rowsOf(Page(attrs, c));
    EXPECT_TRUE(attrRows[2].contains(QStringLiteral(">RA<")));
    EXPECT_TRUE(attrRows[6].contains(QStringLiteral(">D<")));
    EXPECT_TRUE(attrRows[5].contains(FormatSize(kUnitAuto, 2, 20))) << attrRows[5].toStdString();

    // A picture in use replaces the page colour and the white cells' colour.
    const QStringList withImage = Page(PlainSettings(), c, QUrl::fromLocalFile(QStringLiteral("/p/a b&.png")));
    EXPECT_EQ(withImage[4].toStdString(), std::string("<body topmargin=\"0\" leftmargin=\"0\" background=\"file:///p/a%20b&amp;.png\" >"));
    EXPECT_FALSE(withImage.join(u' ').contains(QStringLiteral("bgcolor=\"#FFFFFF\"")));
}

// Hands out node data that lives only for its visit, as the compilation view does for the
// entries of added folders.
class ShortLivedNodes final : public ICompilationSource
{
public:
    explicit ShortLivedNodes(const test::ListCompilation& nodes) : m_nodes(nodes) {}
    void ForEachNode(const std::function<void(const CompilationNode&)>& visit) const override
    {
        m_nodes.ForEachNode([&](const CompilationNode& node) {
            auto copy = std::make_unique<QueueNodeData>(*node.data);
            visit({copy.get(), node.depth, node.selected});
        });
    }
    int TopLevelCount() const override { return m_nodes.TopLevelCount(); }
    void AddPaths(const QStringList&) override {}
    bool RemoveTopLevel(const QString&) override { return false; }
    void Clear() override {}

private:
    const test::ListCompilation& m_nodes;
};

TEST(PrintPage, NodeDataIsReadDuringTheVisit)
{
    const test::ListCompilation c = SampleCompilation();
    SettingsRecord s = PlainSettings();
    s.PrintElements[kPrintPath].Included = true;
    EXPECT_EQ(Page(s, ShortLivedNodes(c)), Page(s, c));
}

TEST(PrintPage, OnlyReadablePicturesUnderTheLimitAreUsed)
{
    test::TempFolder folder;
    const QString png = QString::fromStdString((folder.Path() / "back.png").string());
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(png));
    const QString text = QString::fromStdString((folder.Path() / "not.png").string());
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();
    EXPECT_EQ(UsableBackgroundImage(png), QUrl::fromLocalFile(png));
    for (const QString& bad : {QStringLiteral("/dev/zero"), text, png + QStringLiteral(".missing"),
                               QString::fromStdString(folder.Path().string()), QString()})
        EXPECT_FALSE(UsableBackgroundImage(bad).isValid()) << bad.toStdString();
}

class PrintWindowTest : public ::testing::Test
{
protected:
    test::GuiTestHome home{std::nullopt};
    test::FakeMainWindowServices services{home.Home()};

    void SetUp() override
    {
        services.compilation = SampleCompilation();
        std::filesystem::create_directories(home.UserFolder());
    }
    QString UserFile(const char* name) const
    {
        return QString::fromStdString((home.UserFolder() / name).string());
    }
};

TEST_F(PrintWindowTest, ChangesRegenerateOnceAfterAPauseAndClosingStoresTheStyling)
{
    TFormPrint window(services);
    window.SetClock([] { return kNow; });
    window.show();
    const int before = window.GenerationCount();
    auto* path = window.findChild<QCheckBox*>(QStringLiteral("CheckBoxPath"));
    auto* alignment = window.findChild<QComboBox*>(QStringLiteral("ComboBoxAlignmentPath"));
    auto* border = window.findChild<QSpinBox*>(QStringLiteral("SpinEditBorder"));
    ASSERT_TRUE(path && alignment && border);
    path->click();
    alignment->setCurrentIndex(2);
    border->setValue(3);
    EXPECT_EQ(window.GenerationCount(), before);
    ASSERT_TRUE(test::WaitUntil([&] { return window.GenerationCount() == before + 1; }));
    QTest::qWait(200);
    EXPECT_EQ(window.GenerationCount(), before + 1);
    const QString page = window.CurrentPage().join(u'\n');
    EXPECT_TRUE(page.contains(QStringLiteral("<td align=\"right\" valign=\"top\" width=\"50%\" bgcolor=\"#FFFF00\">")));
    EXPECT_TRUE(page.contains(QStringLiteral("border=\"3\"")));
    EXPECT_TRUE(window.Document()->toPlainText().contains(QStringLiteral("Tom & Jerry <live>.mp3")));

    window.close();
    EXPECT_TRUE(services.Settings().PrintElements[kPrintPath].Included);
    EXPECT_EQ(services.Settings().PrintElements[kPrintPath].Alignment, 2);
    EXPECT_EQ(services.Config().ReadStringSetting(QStringLiteral("8.18"), QString()), QStringLiteral("1"));
    EXPECT_EQ(services.Config().ReadStringSetting(QStringLiteral("8.22"), QString()), QStringLiteral("65535"));
    EXPECT_EQ(services.Config().ReadStringSetting(QStringLiteral("8.28"), QString()), QStringLiteral("2"));
    EXPECT_EQ(services.Config().ReadStringSetting(QStringLiteral("8.65"), QString()), QStringLiteral("3"));

    TFormPrint again(services);
    EXPECT_TRUE(again.findChild<QCheckBox*>(QStringLiteral("CheckBoxPath"))->isChecked());
    EXPECT_EQ(again.findChild<QComboBox*>(QStringLiteral("ComboBoxAlignmentPath"))->currentIndex(), 2);
}

TEST_F(PrintWindowTest, StylingThatCannotBeStoredIsToldInTheLog)
{
    // A folder stands where the configuration file goes.
    std::filesystem::create_directories(services.Folders().configFile);
    TFormPrint window(services);
    window.show();
    window.findChild<QCheckBox*>(QStringLiteral("CheckBoxPath"))->click();
    window.close();
    const QString expected = services.Langs().GetLangTextWith(3, 121, {}).section(u'(', 0, 0);
    ASSERT_FALSE(services.logPieces.isEmpty());
    EXPECT_TRUE(services.logPieces.last().startsWith(expected)) << services.logPieces.last().toStdString();
    // The styling holds for this run all the same.
    EXPECT_TRUE(services.Settings().PrintElements[kPrintPath].Included);
}

TEST_F(PrintWindowTest, SavedPdfAndHtmlHoldEveryNameAndThePreviewHasAPage)
{
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    TFormPrint window(services);
    services.dialogs.AnswerFiles({UserFile("list.pdf")});
    window.findChild<QAbstractButton*>(QStringLiteral("ButtonSavePdf"))->click();
    QProcess process;
    process.start(pdftotext, {QStringLiteral("-layout"), UserFile("list.pdf"), QStringLiteral("-")});
    ASSERT_TRUE(process.waitForFinished(30000));
    const QString text = QString::fromUtf8(process.readAllStandardOutput());
    qsizetype at = text.indexOf(QStringLiteral("Compilation Title"));
    for (const char* name : {"a.txt", "Music", "Tom & Jerry <live>.mp3", "Sub", "z.txt"}) {
        const qsizetype next = text.indexOf(QLatin1String(name), at);
        EXPECT_GT(next, at) << name << " in\n" << text.toStdString();
        at = next;
    }

    services.dialogs.AnswerFiles({UserFile("list.html")});
    window.findChild<QAbstractButton*>(QStringLiteral("ButtonSave"))->click();
    QFile html(UserFile("list.html"));
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(html.readAll()), window.CurrentPage().join(u'\n'));

    // A folder that cannot be written to: reported, nothing left behind.
    services.dialogs.AnswerFiles({UserFile("missing/list.pdf")});
    services.dialogs.AnswerMessage(Answer::Yes);
    window.findChild<QAbstractButton*>(QStringLiteral("ButtonSavePdf"))->click();
    EXPECT_FALSE(QFileInfo::exists(UserFile("missing")));
    ASSERT_FALSE(services.dialogs.AskedSoFar().empty());
    EXPECT_EQ(services.dialogs.AskedSoFar().back().kind, QStringLiteral("message"));

    QPrintPreviewDialog* preview = window.NewPreviewDialog();
    preview->show();
    auto* pages = preview->findChild<QPrintPreviewWidget*>();
    ASSERT_NE(pages, nullptr);
    EXPECT_TRUE(test::WaitUntil([&] { return pages->pageCount() >= 1; }));
    preview->close();
}

TEST_F(PrintWindowTest, BackgroundPictureOnlyWhenReadable)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(UserFile("back.png")));
    services.Settings().PrintBackgroundImage = UserFile("back.png");
    TFormPrint window(services);
    EXPECT_TRUE(window.CurrentPage()[4].contains(QStringLiteral("background=\"file://")));
    EXPECT_EQ(window.Document()->rootFrame()->frameFormat().background().style(), Qt::TexturePattern);

    window.findChild<QLineEdit*>(QStringLiteral("EditBackgroundImage"))->setText(QStringLiteral("/dev/zero"));
    window.Regenerate();
    EXPECT_TRUE(window.CurrentPage()[4].contains(QStringLiteral("bgcolor=\"#FFFFFF\"")));
    EXPECT_NE(window.Document()->rootFrame()->frameFormat().background().style(), Qt::TexturePattern);
}

TEST_F(PrintWindowTest, ALongListIsShownInPartAndPrintedWhole)
{
    services.compilation.Clear();
    for (int i = 0; i < 2100; ++i)
        services.compilation.nodes.push_back({File(QStringLiteral("f%1.txt").arg(i), QString()), 0, false});
    TFormPrint window(services);
    const auto* note = window.findChild<QLabel*>(QStringLiteral("LabelLiveViewRows"));
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(note->isHidden());
    EXPECT_TRUE(note->text().contains(QStringLiteral("2000")));
    EXPECT_TRUE(window.Document()->toPlainText().contains(QStringLiteral("f1999.txt")));
    EXPECT_FALSE(window.Document()->toPlainText().contains(QStringLiteral("f2000.txt")));
    EXPECT_TRUE(window.FullDocument().toPlainText().contains(QStringLiteral("f2099.txt")));
    EXPECT_EQ(window.CurrentPage().filter(QStringLiteral("<tr>")).size(), 2100 + 1);
}
