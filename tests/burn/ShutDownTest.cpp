// The shut-down countdown against a stand-in for logind on a private bus of its own (a
// dbus-daemon started for the test; the program's system-bus connection is pointed at it), never
// the machine's logind.

#include "BurnFixture.h"
#include "FakeMainWindowServices.h"
#include "GuiTestSupport.h"
#include "PowerOff.h"
#include "PrivateLogindBus.h"
#include "core/Languages.h"
#include "windows/SelectBurnMode.h"
#include "windows/ShutDown.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <atomic>
#include <gtest/gtest.h>

using namespace quillmere;
using quillmere::test::FakeMainWindowServices;
using quillmere::test::GuiTestHome;
using quillmere::test::PrivateBus;

namespace {

struct ShutDownFixture
{
    GuiTestHome home{std::nullopt};
    FakeMainWindowServices services{home.Home()};
    LogindPowerOff powerOff;
    int programClosed = 0;

    ShutDownFixture()
    {
        PrivateBus::Get().Logind().calls = 0;
        PrivateBus::Get().Logind().refuse = false;
    }
    TFormShutDown* Start()
    {
        return TFormShutDown::Start(services, powerOff, [this] { ++programClosed; });
    }
};

} // namespace

TEST(ShutDown, CountdownEndsInOnePowerOffAfterTheConfigurationIsSaved)
{
    if (!PrivateBus::Get().Ready())
        GTEST_SKIP() << "no private D-Bus daemon could be started";
    ShutDownFixture f;
    f.services.Settings().DataBurnCount = 42;
    QPointer<TFormShutDown> window = f.Start();
    EXPECT_FALSE(f.services.MainWidget()->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Shutdown in progress"));
    for (int second = 1; second < TFormShutDown::kCountdownSeconds; ++second)
        window->Tick();
    EXPECT_EQ(window->Remaining(), 1);
    EXPECT_EQ(PrivateBus::Get().Logind().calls, 0);
    window->Tick();
    EXPECT_EQ(PrivateBus::Get().Logind().calls, 1);
    EXPECT_FALSE(PrivateBus::Get().Logind().interactive);
    EXPECT_EQ(f.programClosed, 1);
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(f.services.Folders().configFile.string())));
}

TEST(ShutDown, ClosingTheCountdownLeavesTheProgramRunning)
{
    if (!PrivateBus::Get().Ready())
        GTEST_SKIP() << "no private D-Bus daemon could be started";
    ShutDownFixture f;
    QPointer<TFormShutDown> window = f.Start();
    for (int second = 0; second < 7; ++second)
        window->Tick();
    EXPECT_EQ(window->Remaining(), 3);
    for (QPushButton* button : window->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Close shutdown"))
            button->click();
    QTest::qWait(1);
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(f.services.MainWidget()->isVisible());
    EXPECT_EQ(PrivateBus::Get().Logind().calls, 0);
    EXPECT_EQ(f.programClosed, 0);
}

TEST(ShutDown, RefusedPowerOffIsLoggedAndTheProgramKeepsRunning)
{
    if (!PrivateBus::Get().Ready())
        GTEST_SKIP() << "no private D-Bus daemon could be started";
    ShutDownFixture f;
    PrivateBus::Get().Logind().refuse = true;
    QPointer<TFormShutDown> window = f.Start();
    for (QPushButton* button : window->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Shutdown now"))
            button->click();
    EXPECT_EQ(PrivateBus::Get().Logind().calls, 1);
    EXPECT_EQ(f.programClosed, 0);
    EXPECT_TRUE(f.services.MainWidget()->isVisible());
    ASSERT_FALSE(f.services.logPieces.isEmpty());
    EXPECT_TRUE(f.services.logPieces.last().startsWith(
        QStringLiteral("The computer could not be switched off: ")));
    EXPECT_TRUE(f.services.logPieces.last().contains(
        QStringLiteral("org.freedesktop.DBus.Error.AccessDenied")));
}

TEST(SelectBurnMode, EachButtonRunsItsCommandAndCloses)
{
    GuiTestHome home{std::nullopt};
    FakeMainWindowServices services{home.Home()};
    int data = 0;
    int audio = 0;
    for (int choice = 0; choice < 3; ++choice) {
        services.HideMain();
        QPointer<TFormSelectBurnMode> window =
            new TFormSelectBurnMode(services, [&] { ++data; }, [&] { ++audio; });
        window->show();
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Select mode"));
        QToolButton* buttons[] = {window->DataButton(), window->AudioButton(),
                                  window->CancelButton()};
        buttons[choice]->click();
        QTest::qWait(1);
        EXPECT_TRUE(window.isNull());
    }
    EXPECT_EQ(data, 1);
    EXPECT_EQ(audio, 1);
    EXPECT_TRUE(services.MainWidget()->isVisible());
}

// A data job on the virtual recorder with "shut down when finished": the countdown follows the
// job, and "Shutdown now" powers off once.
TEST(ShutDown, FollowsADataJobWithTheBoxChecked)
{
    if (!PrivateBus::Get().Ready())
        GTEST_SKIP() << "no private D-Bus daemon could be started";
    PrivateBus::Get().Logind().calls = 0;
    PrivateBus::Get().Logind().refuse = false;
    quillmere::test::BurnFixture f;
    f.AddFile(f.Source("a.txt", "a"), 0);
    f.flow.BurnData();
    TFormBurnInProgress* window = TFormBurnInProgress::Current();
    ASSERT_NE(window, nullptr);
    for (QCheckBox* box : window->findChildren<QCheckBox*>())
        if (box->accessibleName() == QStringLiteral("Shutdown computer when finished"))
            box->click();
    ASSERT_TRUE(f.WaitForJobEnd()) << f.LogText();
    ASSERT_TRUE(f.lastSucceeded) << f.LogText();
    TFormShutDown* countdown = nullptr;
    ASSERT_TRUE(quillmere::test::WaitUntil([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<TFormShutDown*>(top); found && found->isVisible())
                countdown = found;
        return countdown != nullptr;
    }, 60000));
    EXPECT_EQ(PrivateBus::Get().Logind().calls, 0);
    countdown->ShutDownNow();
    EXPECT_EQ(PrivateBus::Get().Logind().calls, 1);
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(f.services.Folders().configFile.string())));
}

