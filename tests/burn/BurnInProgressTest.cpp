// The progress window offscreen: which panels each job shows, the log (lines kept until the
// window is shown, plain text, safe links) and the abort question of each job kind.

#include "FakeMainWindowServices.h"
#include "GuiTestSupport.h"
#include "JobState.h"
#include "windows/BurnInProgress.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>

using namespace quillmere;
using quillmere::test::FakeMainWindowServices;
using quillmere::test::GuiTestHome;

namespace {

QWidget* Named(QWidget* window, const QString& accessibleName)
{
    for (QWidget* child : window->findChildren<QWidget*>())
        if (child->accessibleName() == accessibleName)
            return child;
    return nullptr;
}

bool Shown(QWidget* window, const char* accessibleName)
{
    QWidget* control = Named(window, QString::fromLatin1(accessibleName));
    return control && control->isVisibleTo(window);
}

struct WindowFixture
{
    GuiTestHome home{std::nullopt};
    FakeMainWindowServices services{home.Home()};

    ~WindowFixture() { TFormBurnInProgress::CloseProgressWindow(); }
};

} // namespace

TEST(BurnInProgress, EachJobShowsItsPanelsAndCaptions)
{
    WindowFixture f;
    struct Case
    {
        TProgressMode mode;
        const char* caption;
        const char* abort;
        bool driveBuffer, amount, file, speed, verify, eject;
    };
    const Case cases[] = {
        {TProgressMode::Erase, "Erase in progress", "Abort erase", false, false, false, false,
         false, true},
        {TProgressMode::Audio, "Audio conversion in progress", "Abort Audio Burn", false, false,
         true, false, false, true},
        {TProgressMode::DataBurn, "Burn data in progress", "Abort Data Burn", true, true, true,
         true, true, true},
        {TProgressMode::ImageBurn, "Burn ISO image in progress", "Abort Burn ISO Image", true,
         true, false, true, false, true},
        {TProgressMode::ImageBuild, "Build ISO image in progress", "Abort Build ISO Image", false,
         true, true, false, false, false},
        {TProgressMode::Verify, "Verify data in progress", "Abort Verify", false, true, true, true,
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        TFormBurnInProgress* window = TFormBurnInProgress::OpenProgressWindow(f.services, c.mode);
        EXPECT_EQ(window->windowTitle(), QString::fromLatin1(c.caption));
        EXPECT_EQ(static_cast<QPushButton*>(Named(window, QStringLiteral("Abort")))->text(),
                  QString::fromLatin1(c.abort));
        EXPECT_TRUE(Shown(window, "Progress"));
        EXPECT_EQ(Shown(window, "Burner buffer"), c.driveBuffer);
        EXPECT_EQ(Shown(window, "Software buffer"), c.driveBuffer);
        EXPECT_EQ(Shown(window, "Data amount"), c.amount);
        EXPECT_EQ(Shown(window, "Current file"), c.file);
        EXPECT_EQ(Shown(window, "Speed"), c.speed);
        EXPECT_EQ(Shown(window, "Verify data"), c.verify);
        EXPECT_EQ(Shown(window, "Eject disc when finished"), c.eject);
        EXPECT_TRUE(Shown(window, "Shutdown computer when finished"));
        EXPECT_FALSE(f.services.MainWidget()->isVisible());
        // Every control can be read by a screen reader.
        for (QWidget* child : window->findChildren<QWidget*>())
            if (qobject_cast<QLabel*>(child) || qobject_cast<QProgressBar*>(child) ||
                qobject_cast<QCheckBox*>(child) || qobject_cast<QPushButton*>(child))
                EXPECT_FALSE(child->accessibleName().isEmpty()) << child->metaObject()->className();
        // Gauges stay in order from the top whatever is hidden.
        EXPECT_LT(Named(window, QStringLiteral("Progress"))->mapTo(window, QPoint()).y(),
                  Named(window, QStringLiteral("Abort"))->mapTo(window, QPoint()).y());
    }
    TFormBurnInProgress::CloseProgressWindow();
    EXPECT_EQ(TFormBurnInProgress::Current(), nullptr);
    EXPECT_TRUE(f.services.MainWidget()->isVisible());
}

TEST(BurnInProgress, LogKeepsLinesInOrderAndShowsNamesAsPlainText)
{
    WindowFixture f;
    TFormBurnInProgress* window =
        TFormBurnInProgress::OpenProgressWindow(f.services, TProgressMode::DataBurn);
    const QString picture = QString::fromStdString((f.home.UserFolder() / "x.png").string());
    window->AppendLogLine(QStringLiteral("first a&b"), false, false);
    window->AppendLogLine(QStringLiteral("<img src=\"%1\">/song.mp3").arg(picture), false, true);
    window->AppendLogLine(QStringLiteral("<a href=\"file:///etc/passwd\">click</a>"), false, false);
    const QString text = window->PlainLogText();
    const int first = text.indexOf(QStringLiteral("first a&b"));
    const int second = text.indexOf(QStringLiteral("<img src=\""));
    EXPECT_GE(first, 0);
    EXPECT_GT(second, first);
    EXPECT_TRUE(text.contains(QStringLiteral("<a href=\"file:///etc/passwd\">click</a>")));
    auto* log = static_cast<QTextBrowser*>(Named(window, QStringLiteral("Job log")));
    EXPECT_FALSE(log->toHtml().contains(QStringLiteral("<img")));
    EXPECT_FALSE(log->toHtml().contains(QStringLiteral("href=\"file:")));
    // Program-made links open only on the web.
    window->AppendLogHtml(QStringLiteral("<a href=\"https://help.example/err\">help</a><br>"));
    emit log->anchorClicked(QUrl(QStringLiteral("https://help.example/err")));
    emit log->anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
    EXPECT_EQ(f.services.openedUrls, QStringList{QStringLiteral("https://help.example/err")});
}

TEST(BurnInProgress, ClosingAsksTheAbortQuestionOfTheJobAndKeepsTheJobUntilItsEnd)
{
    WindowFixture f;
    ASSERT_TRUE(f.services.OpenRecorders());
    struct Case
    {
        TProgressMode mode;
        const char* question;
        const char* logLine;
    };
    const Case cases[] = {
        {TProgressMode::DataBurn, "Do you really want to abort data burning?",
         "Data burning aborted by user"},
        {TProgressMode::ImageBuild, "Do you really want to abort data burning?",
         "Data burning aborted by user"},
        {TProgressMode::Erase, "Abort erasing?", "Erase disc aborted by user"},
        {TProgressMode::Verify, "Do you really want to abort verifying?",
         "Verify disc aborted by user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question);
        const auto token = f.services.Job().Begin(JobKind::DataRecording);
        ASSERT_NE(token, 0u);
        TFormBurnInProgress* window = TFormBurnInProgress::OpenProgressWindow(f.services, c.mode);
        f.services.dialogs.Forget();
        f.services.dialogs.AnswerMessage(Answer::No);
        EXPECT_FALSE(window->close());
        ASSERT_EQ(f.services.dialogs.AskedSoFar().size(), 1u);
        EXPECT_EQ(f.services.dialogs.AskedSoFar()[0].text, QString::fromLatin1(c.question));
        EXPECT_EQ(TFormBurnInProgress::Current(), window);

        f.services.dialogs.AnswerMessage(Answer::Yes);
        EXPECT_TRUE(window->close());
        EXPECT_EQ(TFormBurnInProgress::Current(), nullptr);
        EXPECT_EQ(f.services.logPieces.last(), QString::fromLatin1(c.logLine));
        EXPECT_TRUE(f.services.Job().Busy()); // only the recorder's end event ends the job
        EXPECT_TRUE(f.services.MainWidget()->isVisible());
        f.services.Job().End(token);
    }
}

TEST(BurnInProgress, BoxesWriteThroughIntoTheJobAndTheSettings)
{
    WindowFixture f;
    const auto token = f.services.Job().Begin(JobKind::DataRecording);
    TFormBurnInProgress* window =
        TFormBurnInProgress::OpenProgressWindow(f.services, TProgressMode::DataBurn);
    window->SetVerifyBox(false, true);
    window->SetEjectBox(false, true);
    static_cast<QCheckBox*>(Named(window, QStringLiteral("Verify data")))->click();
    static_cast<QCheckBox*>(Named(window, QStringLiteral("Eject disc when finished")))->click();
    static_cast<QCheckBox*>(Named(window, QStringLiteral("Shutdown computer when finished")))
        ->click();
    TFormBurnInProgress::CloseProgressWindow();
    QTest::qWait(1); // the window is gone; what it recorded stays with the job
    const JobContext& context = f.services.Job().Context();
    EXPECT_TRUE(context.verifyAfterwards);
    EXPECT_TRUE(context.ejectAfterwards);
    EXPECT_TRUE(context.shutDownAfterwards);
    EXPECT_TRUE(f.services.Settings().VerifyAfterBurn);
    EXPECT_TRUE(f.services.Settings().EjectAfterDataBurn);
    EXPECT_NE(f.services.Settings().ProgressWindowTop, -10000);
    f.services.Job().End(token);
}
