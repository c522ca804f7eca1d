// The bug report window: its texts, the refusal of a too short description and the fields it
// hands to the browser window.

#include "windows/ReportBugsWindow.h"

#include "FakeMainWindowServices.h"
#include "GuiTestSupport.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::test;

TEST(ReportBugsWindow, RefusesAShortDescriptionAndSendsTheEncodedFields)
{
    GuiTestHome home;
    FakeMainWindowServices services(home.Home());
    struct Opened
    {
        QString address;
        QStringList encoded, raw;
    };
    std::vector<Opened> opened;
    const QString info = "QuillmereVersion=1.0.0.0\r\nDeviceName=A/B 50%";
    QPointer<TFormReportBugs> window = new TFormReportBugs(
        services.Langs(), services.dialogs, "http://127.0.0.1:9/bugs", info,
        [&](const QString& address, const QStringList& encoded, const QStringList& raw) {
            opened.push_back({address, encoded, raw});
        });
    window->show();
    EXPECT_EQ(window->windowTitle(), "Bugs Report Form");
    EXPECT_TRUE(window->SystemInfo()->isReadOnly());
    EXPECT_EQ(window->SystemInfo()->toPlainText(), "QuillmereVersion=1.0.0.0\nDeviceName=A/B 50%");
    EXPECT_FALSE(window->isModal());
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    for (QWidget* control :
         std::initializer_list<QWidget*>{window->Description(), window->SystemInfo(),
                                         window->SendButton(), window->CancelButton()})
        EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();

    for (const QString& tooShort : {QString(), QString("x"), QString("   \n\t")}) {
        window->Description()->setPlainText(tooShort);
        services.dialogs.AnswerMessage(Answer::Yes);
        QTest::mouseClick(window->SendButton(), Qt::LeftButton);
        ASSERT_FALSE(services.dialogs.AskedSoFar().empty());
        EXPECT_EQ(services.dialogs.AskedSoFar().back().text, "Invalid Problem Description!!!");
        EXPECT_TRUE(opened.empty());
        ASSERT_TRUE(window);
        EXPECT_TRUE(window->isVisible());
    }

    window->Description()->setPlainText("Drive writes badly");
    QTest::mouseClick(window->SendButton(), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].address, "http://127.0.0.1:9/bugs");
    EXPECT_EQ(opened[0].encoded, QStringList{"htm=bugs\\form_ok2.htm"});
    EXPECT_EQ(opened[0].raw,
              (QStringList{"cache_info=QuillmereVersion%3d1.0.0.0%0d%0aDeviceName%3dA%2fB+50%25",
                           "cache_message=Drive+writes+badly"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 2000)); // freed on close

    // No bug-form address (the default): nothing can be sent.
    TFormReportBugs off(
        services.Langs(), services.dialogs, services.Settings().BugFormAddress, info,
        [&](const QString&, const QStringList&, const QStringList&) { opened.push_back({}); });
    EXPECT_FALSE(off.SendButton()->isEnabled());
}
