// The settings window and the first start's language from the real main window: its actions
// open the pages, and a language change re-translates the main window and the open windows.

#include "MainWindowFixture.h"
#include "core/ConfigTable.h"
#include "core/LanguageFile.h"
#include "core/Languages.h"
#include "model/CompilationModel.h"
#include "windows/CommandPanel.h"
#include "windows/CompilationArea.h"
#include "windows/SettingsLanguagePage.h"
#include "windows/SettingsWindow.h"

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMimeDatabase>
#include <QPushButton>
#include <QToolButton>
#include <QtTest/QTest>
#include <fstream>
#include <gtest/gtest.h>

using namespace quillmere;
using quillmere::test::MainWindowFixture;

namespace {

QString BuiltInText(const char* language, int section, int key)
{
    return DecodeLanguageEscapes(
        LanguageFile::Parse(BuiltInLanguageFile(QString::fromLatin1(language)))
            .Value(section, key));
}

// The description Qt itself gives a type in a language, with that language the default locale.
QString QtDescription(const char* type, QLocale::Language language)
{
    const QLocale before;
    QLocale::setDefault(QLocale(language));
    const QString description =
        QMimeDatabase().mimeTypeForName(QString::fromLatin1(type)).comment();
    QLocale::setDefault(before);
    return description;
}

} // namespace

// The compilation's "Type" column describes files in the program's language, whatever the
// system's is, and follows a change of it; the system's number formats stay.
TEST(MainWindowSettings, FileTypesAreDescribedInTheProgramsLanguage)
{
    // The expected texts as Qt gives them (the English one where the machine has no
    // translation).
    const QString german = QtDescription("text/plain", QLocale::German);
    const QString french = QtDescription("text/plain", QLocale::French);
    const QLocale system;

    MainWindowFixture app;
    app.dialogs.AnswerLanguage(QStringLiteral("GERMAN"));
    TFormMasterKVX& main = app.Start();
    ASSERT_EQ(main.Langs().CurrentLanguage(), QStringLiteral("GERMAN"));
    const std::filesystem::path file = app.home.UserFolder() / "notes.txt";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "notes";
    CompilationArea& area = main.CompilationPart();
    area.AddDroppedPaths({QString::fromStdString(file.string())});
    VirtualStringTreeQueue& model = area.Model();
    ASSERT_EQ(model.rowCount(), 1);
    const QModelIndex type = model.index(0, VirtualStringTreeQueue::kColumnType);
    EXPECT_EQ(model.data(type).toString(), german);
    EXPECT_EQ(QLocale().name(), system.name());

    TFormSettings* window = main.OpenSettings(TFormSettings::kLanguagePage);
    QListWidget* list = window->LanguagePage()->List();
    list->setCurrentItem(list->findItems(QStringLiteral("FRENCH"), Qt::MatchExactly).front());
    QTest::mouseClick(window->ApplyButton(), Qt::LeftButton);
    ASSERT_EQ(main.Langs().CurrentLanguage(), QStringLiteral("FRENCH"));
    EXPECT_EQ(model.data(type).toString(), french);
}

TEST(MainWindowSettings, FirstStartInTheChosenLanguage)
{
    MainWindowFixture app;
    app.dialogs.AnswerLanguage(QStringLiteral("GERMAN"));
    TFormMasterKVX& main = app.Start();
    ASSERT_TRUE(main.FirstStart());
    EXPECT_EQ(main.Langs().CurrentLanguage(), QStringLiteral("GERMAN"));
    EXPECT_EQ(main.Actions().Get(ActionId::Settings)->text(), BuiltInText("GERMAN", 2, 20));
    ConfigTable stored;
    ASSERT_TRUE(stored.LoadConfig(main.Folders().configFile));
    EXPECT_EQ(stored.ReadStringSetting(QStringLiteral("0.4"), {}), QStringLiteral("GERMAN"));
}

TEST(MainWindowSettings, ActionsOpenTheirPagesAndALanguageChangeRetranslatesTheMainWindow)
{
    MainWindowFixture app;
    app.WriteConfig({});
    TFormMasterKVX& main = app.Start();
    ASSERT_FALSE(main.FirstStart());

    main.Actions().Get(ActionId::Settings)->trigger();
    TFormSettings* window = main.findChild<TFormSettings*>();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->CurrentPage(), TFormSettings::kGeneralPage);
    // An open window is raised and keeps its page.
    main.Actions().Get(ActionId::Language)->trigger();
    EXPECT_EQ(main.findChildren<TFormSettings*>().size(), 1);
    EXPECT_EQ(window->CurrentPage(), TFormSettings::kGeneralPage);
    QTest::mouseClick(window->CancelButton(), Qt::LeftButton);
    EXPECT_TRUE(test::WaitUntil([&] { return main.findChild<TFormSettings*>() == nullptr; }));

    QTest::mouseClick(main.Commands().VolumeHelp(), Qt::LeftButton);
    window = main.findChild<TFormSettings*>();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->CurrentPage(), TFormSettings::kDataVolumePage);

    window->ShowSettingsPage(TFormSettings::kLanguagePage);
    QListWidget* list = window->LanguagePage()->List();
    list->setCurrentItem(list->findItems(QStringLiteral("FRENCH"), Qt::MatchExactly).front());
    QTest::mouseClick(window->ApplyButton(), Qt::LeftButton);
    EXPECT_EQ(main.Langs().CurrentLanguage(), QStringLiteral("FRENCH"));
    EXPECT_EQ(main.Actions().Get(ActionId::Settings)->text(), BuiltInText("FRENCH", 2, 20));
    EXPECT_EQ(window->windowTitle(),
              BuiltInText("FRENCH", 3, 0) + " - " + BuiltInText("FRENCH", 3, 2));
    EXPECT_EQ(window->ApplyButton()->text(), BuiltInText("FRENCH", 3, 63));
}

TEST(MainWindowSettings, ANewWaveFolderServesTheNextConversion)
{
    MainWindowFixture app;
    app.WriteConfig({});
    TFormMasterKVX& main = app.Start();
    const std::filesystem::path waves = app.home.UserFolder() / "waves";
    TFormSettings* window = main.OpenSettings(TFormSettings::kAudioPage);
    window->findChild<QLineEdit*>(QStringLiteral("EditWAVPath"))
        ->setText(QString::fromStdString(waves.string()));
    QTest::mouseClick(window->OkButton(), Qt::LeftButton);
    EXPECT_EQ(main.WavFolder().Folder(), waves.string() + "/");
}
