// The disc information and sessions windows on the in-process virtual recorder.

#include "DriveTestHost.h"
#include "windows/DiscInfoWindow.h"
#include "windows/SessionsWindow.h"

#include <QApplication>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::test;

namespace {

// For review: the window as drawn, when QUILLMERE_SCREENSHOT_DIR names a folder.
void SaveScreenshot(QWidget& window, const QString& name)
{
    const QString folder = qEnvironmentVariable("QUILLMERE_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        window.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Numbers as the tests expect them, whatever the machine's locale.
struct EnglishNumbers
{
    EnglishNumbers() : previous(QLocale()) { QLocale::setDefault(QLocale(QLocale::English)); }
    ~EnglishNumbers() { QLocale::setDefault(previous); }
    QLocale previous;
};

} // namespace

TEST(DiscInfoWindow, BlankMediaShowTheirTypeAndSizes)
{
    EnglishNumbers english;
    struct Case
    {
        vdrive::MediumKind medium;
        const char* type;
        const char* erasable;
        const char* total; // 359,849 and 12,219,392 blocks
    };
    const Case cases[] = {
        {vdrive::MediumKind::CdR, "CD R", "NO", "702.83 MByte"},
        {vdrive::MediumKind::BdR, "BD R", "NO", "23866.00 MByte"}, // above 4 GiB
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        DriveTestHost host(c.medium);
        host.SetUp();
        ASSERT_TRUE(host.drives->ShowDiscInfo());
        TFormDiscInfo* window = host.drives->DiscInfoWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->windowTitle(), host.Text(7, 0));
        EXPECT_EQ(window->Value(TDiscFigureRows::kMedium), QString::fromLatin1(c.type));
        EXPECT_EQ(window->Value(TDiscFigureRows::kErasable), QString::fromLatin1(c.erasable));
        EXPECT_EQ(window->Value(TDiscFigureRows::kTotal), QString::fromLatin1(c.total));
        EXPECT_EQ(window->Value(TDiscFigureRows::kFree), QString::fromLatin1(c.total));
        EXPECT_EQ(window->Value(TDiscFigureRows::kUsed), QStringLiteral("0.00 MByte"));
        SaveScreenshot(*window, QStringLiteral("disc-information-") + QString::fromLatin1(c.type));

        // Closing only hides it; the next command shows the same window again.
        window->close();
        EXPECT_FALSE(window->isVisible());
        ASSERT_TRUE(host.drives->ShowDiscInfo());
        EXPECT_EQ(host.drives->DiscInfoWindow(), window);
        EXPECT_TRUE(window->isVisible());
    }
}

TEST(DiscInfoWindow, WithoutADiscTheValuesAreUnknown)
{
    DriveTestHost host(std::nullopt);
    host.SetUp();
    ASSERT_TRUE(host.drives->ShowDiscInfo());
    TFormDiscInfo* window = host.drives->DiscInfoWindow();
    EXPECT_EQ(window->Value(TDiscFigureRows::kMedium), QStringLiteral("???"));
    EXPECT_EQ(window->Value(TDiscFigureRows::kTotal), QStringLiteral("???"));
    ASSERT_EQ(host.services->dialogs.AskedSoFar().size(), 1u);
    EXPECT_EQ(host.services->dialogs.AskedSoFar()[0].text, host.Text(7, 10));
}

TEST(SessionsWindow, ADiscOfThreeSessionsListsThemAndTheChosenOneIsKept)
{
    DriveTestHost host(vdrive::MediumKind::DvdPlusR);
    for (const char* name : {"one.txt", "two.txt", "three.txt"})
        host.BurnSessionWithCli(name);
    host.SetUp();

    {
        TFormSessions window(*host.services);
        QTreeWidget* list = window.SessionList();
        ASSERT_EQ(list->topLevelItemCount(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(list->topLevelItem(i)->text(0), QString::number(i + 1));
        EXPECT_EQ(window.Value(TDiscFigureRows::kMedium), QStringLiteral("DVD + R"));
        SaveScreenshot(window, QStringLiteral("sessions"));
        int chosen = 0;
        QObject::connect(&window, &TFormSessions::sessionChosen, [&](int s) { chosen = s; });

        // Nothing focused yet.
        window.ImportButton()->click();
        EXPECT_EQ(chosen, 0);
        ASSERT_EQ(host.services->dialogs.AskedSoFar().size(), 1u);
        EXPECT_EQ(host.services->dialogs.AskedSoFar()[0].text, host.Text(23, 13));

        list->setCurrentItem(list->topLevelItem(1));
        window.ImportButton()->click();
        EXPECT_EQ(chosen, 2);
        EXPECT_TRUE(host.Logged(host.services->Langs().GetLangTextWith(
            23, 22, {{QStringLiteral("<#session_number>"), QStringLiteral("2")}})));
    }

    // Through the command: a double click on session 3 chooses it and closes the window.
    host.drives->SetSessionToImport(2);
    QTimer::singleShot(0, [&] {
        auto* window = qobject_cast<TFormSessions*>(QApplication::activeModalWidget());
        ASSERT_NE(window, nullptr);
        QTreeWidget* list = window->SessionList();
        emit list->itemDoubleClicked(list->topLevelItem(2), 0);
    });
    ASSERT_TRUE(host.drives->ShowSessions());
    EXPECT_EQ(host.drives->SessionToImport(), 3);

    // Closing without importing keeps the choice.
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    ASSERT_TRUE(host.drives->ShowSessions());
    EXPECT_EQ(host.drives->SessionToImport(), 3);
}

TEST(SessionsWindow, ABlankDiscHasNoSessionsToImport)
{
    DriveTestHost host(vdrive::MediumKind::DvdPlusR);
    host.SetUp();
    EXPECT_FALSE(host.drives->ShowSessions());
    ASSERT_EQ(host.services->dialogs.AskedSoFar().size(), 1u);
    EXPECT_EQ(host.services->dialogs.AskedSoFar()[0].text, host.Text(11, 100));
}
