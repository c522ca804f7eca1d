// The language operations of the settings window against a languages folder of the test's own,
// the first start's language picker and the language editor.

#include "FirstStartLanguage.h"
#include "SettingsFixture.h"
#include "core/Languages.h"
#include "core/TableFile.h"
#include "windows/EditLanguageWindow.h"
#include "windows/SelectLanguageWindow.h"
#include "windows/SettingsLanguagePage.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <unistd.h>

using namespace quillmere;
using quillmere::test::SettingsFixture;

namespace {

std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Every path below the folder, to show that nothing was written elsewhere.
std::set<std::string> Listing(const std::filesystem::path& folder)
{
    std::set<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        paths.insert(entry.path().string());
    return paths;
}

QStringList Names(const QListWidget* list)
{
    QStringList names;
    for (int row = 0; row < list->count(); ++row)
        names << list->item(row)->text();
    return names;
}

void Select(SettingsLanguagePage& page, const QString& name)
{
    const auto found = page.List()->findItems(name, Qt::MatchExactly);
    ASSERT_FALSE(found.isEmpty()) << name.toStdString();
    page.List()->setCurrentItem(found.front());
}

std::string EnglishText(SettingsFixture& app)
{
    return app.Services().Langs().English().ToText().toStdString();
}

// A folder the program cannot write to; root writes anywhere, so the test then cannot run.
bool MakeReadOnly(const std::filesystem::path& folder)
{
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::owner_exec);
    return ::geteuid() != 0;
}

} // namespace

TEST(LanguageOperations, NewRefusesNamesThatLeaveTheFolder)
{
    SettingsFixture app;
    app.InstallBuiltInLanguages();
    TFormSettings& window = app.Open(TFormSettings::kLanguagePage);
    SettingsLanguagePage& page = *window.LanguagePage();
    const std::set<std::string> before = Listing(app.Home().Path());
    for (const char* unsafe : {"../../x", "../x", ".hidden", "a/b", "a\\b", "/etc/x"}) {
        app.Dialogs().Forget();
        app.Dialogs().AnswerText(QString::fromUtf8(unsafe));
        QTest::mouseClick(page.NewButton(), Qt::LeftButton);
        const auto& asked = app.Dialogs().AskedSoFar();
        ASSERT_EQ(asked.size(), 2u) << unsafe;
        EXPECT_EQ(asked[1].kind, QStringLiteral("message"));
        EXPECT_EQ(asked[1].text,
                  app.Services().Langs().GetLangTextWith(
                      3, 114, {{QStringLiteral("<#name>"), QString::fromUtf8(unsafe).toUpper()}}));
        EXPECT_EQ(page.Editor(), nullptr);
    }
    EXPECT_EQ(Listing(app.Home().Path()), before);
    EXPECT_EQ(app.Services().Langs().CurrentLanguage(), QStringLiteral("ENGLISH"));

    // ENGLISH and an empty name do nothing at all.
    for (const char* nothing : {"english", "   "}) {
        app.Dialogs().Forget();
        app.Dialogs().AnswerText(QString::fromUtf8(nothing));
        QTest::mouseClick(page.NewButton(), Qt::LeftButton);
        EXPECT_EQ(app.Dialogs().AskedSoFar().size(), 1u) << nothing;
    }
    EXPECT_EQ(Listing(app.Home().Path()), before);
}

TEST(LanguageOperations, NewCopiesEnglishMakesItCurrentAndOpensTheEditor)
{
    SettingsFixture app;
    app.InstallBuiltInLanguages();
    TFormSettings& window = app.Open(TFormSettings::kLanguagePage);
    SettingsLanguagePage& page = *window.LanguagePage();
    app.Dialogs().AnswerText(QStringLiteral("  klingon "));
    QTest::mouseClick(page.NewButton(), Qt::LeftButton);

    const std::filesystem::path file = LanguageFilePath(app.LanguagesFolder(), "KLINGON");
    EXPECT_EQ(ReadText(file), EnglishText(app));
    EXPECT_EQ(page.SelectedLanguage(), QStringLiteral("KLINGON"));
    EXPECT_EQ(app.Services().Langs().CurrentLanguage(), QStringLiteral("KLINGON"));
    ASSERT_NE(page.Editor(), nullptr);
    EXPECT_TRUE(page.Editor()->isVisible());
    EXPECT_EQ(page.Editor()->windowTitle(),
              app.Services().Langs().GetLangText(3, 13) + QStringLiteral("KLINGON"));

    // Again: the overwrite question; No leaves the file as it is.
    test::WriteFile(file, "[3]\r\n0=Mine\r\n");
    app.Dialogs().AnswerText(QStringLiteral("KLINGON"));
    app.Dialogs().AnswerMessage(Answer::No);
    QTest::mouseClick(page.NewButton(), Qt::LeftButton);
    EXPECT_EQ(ReadText(file), "[3]\r\n0=Mine\r\n");
    EXPECT_EQ(app.Dialogs().AskedSoFar().back().text,
              app.Services().Langs().GetLangText(3, 18) + QStringLiteral("KLINGON"));
}

TEST(LanguageOperations, UpperCaseFileNamesAreListedEditedCheckedAndDeleted)
{
    SettingsFixture app;
    app.InstallBuiltInLanguages();
    // Two keys of section 12 missing, everything else complete.
    QStringList lines = app.Services().Langs().English().Lines();
    const int section = int(lines.indexOf(QStringLiteral("[12]")));
    ASSERT_GE(section, 0);
    QStringList removed;
    for (int row = section + 1; row < lines.size() && removed.size() < 2; ++row)
        if (!lines[row].startsWith(QStringLiteral("//")) && lines[row].contains(u'=')) {
            removed << lines[row];
            lines.removeAt(row--);
        }
    test::WriteFile(app.LanguagesFolder() / "KLINGON.INI", lines.join("\r\n").toStdString());

    TFormSettings& window = app.Open(TFormSettings::kLanguagePage);
    SettingsLanguagePage& page = *window.LanguagePage();
    EXPECT_TRUE(Names(page.List()).contains(QStringLiteral("KLINGON")));
    EXPECT_EQ(Names(page.List()).count(QStringLiteral("ENGLISH")), 1);
    Select(page, QStringLiteral("KLINGON"));

    QTest::mouseClick(page.ModifyButton(), Qt::LeftButton);
    ASSERT_NE(page.Editor(), nullptr);
    EXPECT_EQ(page.Editor()->Memo()->toPlainText(), lines.join(u'\n'));

    app.Dialogs().Forget();
    QTest::mouseClick(page.CheckButton(), Qt::LeftButton);
    const std::filesystem::path report = app.LanguagesFolder() / "Differences_KLINGON.txt";
    ASSERT_TRUE(std::filesystem::exists(report));
    const QString reportText = QString::fromStdString(ReadText(report));
    EXPECT_TRUE(reportText.contains(QStringLiteral("[12]\r\n") + removed.join("\r\n") + "\r\n"));
    EXPECT_TRUE(reportText.contains(QStringLiteral("Section [11] OK\r\n")));
    EXPECT_FALSE(reportText.contains(QStringLiteral("Section [12] OK")));
    ASSERT_EQ(app.Dialogs().AskedSoFar().size(), 1u);
    EXPECT_EQ(app.Dialogs().AskedSoFar()[0].text, app.Services().Langs().GetLangText(3, 104) +
                                                      "\n\n" +
                                                      QString::fromStdString(report.string()));

    app.Dialogs().AnswerMessage(Answer::Yes);
    QTest::mouseClick(page.DeleteButton(), Qt::LeftButton);
    EXPECT_FALSE(std::filesystem::exists(app.LanguagesFolder() / "KLINGON.INI"));
    EXPECT_FALSE(Names(page.List()).contains(QStringLiteral("KLINGON")));
    EXPECT_EQ(page.SelectedLanguage(), QStringLiteral("ENGLISH"));
}

TEST(LanguageOperations, DeleteRefusesEnglishAndTheCurrentLanguage)
{
    SettingsFixture app;
    app.InstallBuiltInLanguages();
    ASSERT_TRUE(app.Services()
                    .Langs()
                    .ChangeLanguage(QStringLiteral("SPANISH"), false, app.LanguagesFolder(),
                                    app.Services().Settings().Language, {})
                    .languageSet);
    TFormSettings& window = app.Open(TFormSettings::kLanguagePage);
    SettingsLanguagePage& page = *window.LanguagePage();
    EXPECT_EQ(page.SelectedLanguage(), QStringLiteral("SPANISH"));
    QTest::mouseClick(page.DeleteButton(), Qt::LeftButton);
    ASSERT_EQ(app.Dialogs().AskedSoFar().size(), 1u);
    EXPECT_EQ(app.Dialogs().AskedSoFar()[0].text, app.Services().Langs().GetLangText(3, 115));
    EXPECT_TRUE(LanguageFileExists(app.LanguagesFolder(), QStringLiteral("SPANISH")));

    app.Dialogs().Forget();
    Select(page, QStringLiteral("ENGLISH"));
    QTest::mouseClick(page.DeleteButton(), Qt::LeftButton);
    EXPECT_TRUE(app.Dialogs().AskedSoFar().empty());
    EXPECT_TRUE(LanguageFileExists(app.LanguagesFolder(), QStringLiteral("ENGLISH")));
    // The submission window is not there yet.
    EXPECT_FALSE(page.SubmitButton()->isEnabled());
}

TEST(LanguageOperations, FailuresAreReportedWithTheirReason)
{
    SettingsFixture app;
    app.InstallBuiltInLanguages();
    TFormSettings& window = app.Open(TFormSettings::kLanguagePage);
    SettingsLanguagePage& page = *window.LanguagePage();
    const Languages& texts = app.Services().Langs();

    // New: a folder stands where the file would go.
    std::filesystem::create_directories(app.LanguagesFolder() / "VULCAN.ini");
    app.Dialogs().AnswerText(QStringLiteral("vulcan"));
    QTest::mouseClick(page.NewButton(), Qt::LeftButton);
    const QString failed = texts.GetLangTextWith(
        3, 117, {{QStringLiteral("<#name>"), "VULCAN"}, {QStringLiteral("<#error>"), ""}});
    ASSERT_EQ(app.Dialogs().AskedSoFar().size(), 2u);
    EXPECT_TRUE(app.Dialogs().AskedSoFar()[1].text.startsWith(failed.section(u'(', 0, 0)))
        << app.Dialogs().AskedSoFar()[1].text.toStdString();
    EXPECT_EQ(page.Editor(), nullptr);
    EXPECT_EQ(texts.CurrentLanguage(), QStringLiteral("ENGLISH"));

    // Check: the report cannot be saved, and the message says so instead of "saved on".
    app.Dialogs().Forget();
    std::filesystem::create_directories(app.LanguagesFolder() / "Differences_GERMAN.txt");
    Select(page, QStringLiteral("GERMAN"));
    QTest::mouseClick(page.CheckButton(), Qt::LeftButton);
    ASSERT_EQ(app.Dialogs().AskedSoFar().size(), 1u);
    EXPECT_FALSE(app.Dialogs().AskedSoFar()[0].text.startsWith(texts.GetLangText(3, 104)));
    EXPECT_TRUE(app.Dialogs().AskedSoFar()[0].text.startsWith(
        texts.GetLangTextWith(3, 120, {}).section(u'(', 0, 0)));
}

TEST(LanguageOperations, ReadOnlyLanguagesFolder)
{
    SettingsFixture app;
    app.InstallBuiltInLanguages();
    TFormSettings& window = app.Open(TFormSettings::kLanguagePage);
    SettingsLanguagePage& page = *window.LanguagePage();
    if (!MakeReadOnly(app.LanguagesFolder()))
        GTEST_SKIP() << "running as root, which writes into read-only folders";
    const std::set<std::string> before = Listing(app.LanguagesFolder());
    app.Dialogs().AnswerText(QStringLiteral("VULCAN"));
    QTest::mouseClick(page.NewButton(), Qt::LeftButton);
    Select(page, QStringLiteral("FRENCH"));
    app.Dialogs().AnswerMessage(Answer::Yes);
    QTest::mouseClick(page.DeleteButton(), Qt::LeftButton);
    Select(page, QStringLiteral("FRENCH"));
    QTest::mouseClick(page.CheckButton(), Qt::LeftButton);
    EXPECT_EQ(Listing(app.LanguagesFolder()), before);
    int errors = 0;
    for (const auto& asked : app.Dialogs().AskedSoFar())
        errors += asked.kind == QLatin1String("message") &&
                  !asked.text.startsWith(app.Services().Langs().GetLangText(3, 104)) &&
                  !asked.text.startsWith(app.Services().Langs().GetLangText(3, 15));
    EXPECT_EQ(errors, 3);
}

TEST(LanguagePicker, ListsTheBuiltInLanguagesWithEnglishFirstChosen)
{
    TFormSelectLanguage picker(BuiltInLanguageNames(), nullptr);
    EXPECT_EQ(picker.windowTitle(), QStringLiteral("Select your Language"));
    EXPECT_EQ(Names(picker.List()), BuiltInLanguageNames());
    EXPECT_EQ(picker.ChosenLanguage(), QStringLiteral("ENGLISH"));
    QTimer::singleShot(0, [&] {
        QListWidget* list = picker.List();
        list->setCurrentItem(list->findItems(QStringLiteral("GERMAN"), Qt::MatchExactly).front());
        QTest::mouseClick(picker.OkButton(), Qt::LeftButton);
    });
    EXPECT_EQ(picker.exec(), QDialog::Accepted);
    EXPECT_EQ(picker.ChosenLanguage(), QStringLiteral("GERMAN"));
}

TEST(LanguagePicker, FirstStartInstallsEveryLanguageAndSwitchesToTheChosenOne)
{
    SettingsFixture app;
    ASSERT_TRUE(ListLanguageFiles(app.LanguagesFolder()).isEmpty());
    int signalled = 0;
    QObject::connect(&app.Services().Signals(), &ServiceSignals::languageChanged,
                     [&] { ++signalled; });
    app.Dialogs().AnswerLanguage(QStringLiteral("GERMAN"));
    EXPECT_TRUE(ChooseFirstLanguage(app.Services()));

    EXPECT_EQ(ListLanguageFiles(app.LanguagesFolder()), BuiltInLanguageNames());
    EXPECT_EQ(BuiltInLanguageNames().size(), 6);
    EXPECT_EQ(app.Services().Langs().CurrentLanguage(), QStringLiteral("GERMAN"));
    EXPECT_EQ(app.Stored(QStringLiteral("0.4")), QStringLiteral("GERMAN"));
    EXPECT_EQ(signalled, 1);
    EXPECT_EQ(ReadText(LanguageFilePath(app.LanguagesFolder(), "GERMAN")),
              BuiltInLanguageFile("GERMAN").toStdString());
    EXPECT_TRUE(app.Services().logPieces.isEmpty());
}

TEST(LanguagePicker, AFailedInstallOfTheChosenLanguageKeepsTheCurrentOne)
{
    SettingsFixture app;
    // GERMAN's file cannot be written; the others are, and the program stays in English.
    std::filesystem::create_directories(app.LanguagesFolder() / "GERMAN.ini");
    EXPECT_FALSE(InstallBuiltInLanguagesAndSwitch(app.Services(), QStringLiteral("GERMAN")));
    EXPECT_EQ(app.Services().Langs().CurrentLanguage(), QStringLiteral("ENGLISH"));
    EXPECT_EQ(app.Services().Settings().Language, QStringLiteral("ENGLISH"));
    EXPECT_EQ(ListLanguageFiles(app.LanguagesFolder()).size(), BuiltInLanguageNames().size() - 1);
    ASSERT_EQ(app.Services().logPieces.size(), 1);
    EXPECT_TRUE(app.Services().logPieces[0].contains(QStringLiteral("GERMAN")));

    // The last file written failing does not stop the chosen one from being used.
    std::filesystem::remove(app.LanguagesFolder() / "GERMAN.ini");
    const QString last = BuiltInLanguageNames().back();
    const std::filesystem::path lastFile = LanguageFilePath(app.LanguagesFolder(), last);
    std::filesystem::remove(lastFile);
    std::filesystem::create_directories(lastFile);
    EXPECT_TRUE(InstallBuiltInLanguagesAndSwitch(app.Services(), QStringLiteral("GERMAN")));
    EXPECT_EQ(app.Services().Langs().CurrentLanguage(), QStringLiteral("GERMAN"));
}

TEST(LanguageEditor, NoDiscardsYesSavesAndAFailedSaveKeepsTheText)
{
    SettingsFixture app;
    app.InstallBuiltInLanguages();
    const std::filesystem::path file = app.LanguagesFolder() / "KLINGON.INI";
    test::WriteFile(file, "[3]\r\n0=Einstellungen\r\n");
    TFormSettings& window = app.Open(TFormSettings::kLanguagePage);
    SettingsLanguagePage& page = *window.LanguagePage();
    Select(page, QStringLiteral("KLINGON"));

    // No: the edits are dropped.
    QTest::mouseClick(page.ModifyButton(), Qt::LeftButton);
    QPointer<TFormEditLanguage> editor = page.Editor();
    ASSERT_NE(editor, nullptr);
    editor->Memo()->setPlainText(QStringLiteral("[3]\n0=Dropped"));
    app.Dialogs().AnswerMessage(Answer::No);
    editor->close();
    EXPECT_TRUE(test::WaitUntil([&] { return editor.isNull(); }));
    EXPECT_EQ(ReadText(file), "[3]\r\n0=Einstellungen\r\n");

    // A failed save: the window stays with its text.
    QTest::mouseClick(page.ModifyButton(), Qt::LeftButton);
    editor = page.Editor();
    ASSERT_NE(editor, nullptr);
    editor->Memo()->setPlainText(QStringLiteral("[3]\n0=Kept"));
    std::filesystem::remove(file);
    const std::filesystem::path obstacle = LanguageFilePath(app.LanguagesFolder(), "KLINGON");
    std::filesystem::create_directories(obstacle); // a folder where the file goes
    app.Dialogs().Forget();
    app.Dialogs().AnswerMessage(Answer::Yes);
    editor->close();
    QApplication::processEvents();
    ASSERT_FALSE(editor.isNull());
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->Memo()->toPlainText(), QStringLiteral("[3]\n0=Kept"));
    ASSERT_EQ(app.Dialogs().AskedSoFar().size(), 2u);
    EXPECT_EQ(app.Dialogs().AskedSoFar()[0].text,
              app.Services().Langs().GetLangText(3, 14) + QStringLiteral("KLINGON"));
    EXPECT_TRUE(app.Dialogs().AskedSoFar()[1].text.contains(QStringLiteral("KLINGON")));

    // Yes once the file can be written: saved with CR LF, loaded, the windows re-translated.
    std::filesystem::remove(obstacle);
    app.Dialogs().AnswerMessage(Answer::Yes);
    editor->close();
    EXPECT_TRUE(test::WaitUntil([&] { return editor.isNull(); }));
    const std::filesystem::path saved = LanguageFilePath(app.LanguagesFolder(), "KLINGON");
    EXPECT_EQ(ReadText(saved), "[3]\r\n0=Kept");
    EXPECT_EQ(app.Services().Langs().CurrentLanguage(), QStringLiteral("KLINGON"));
    EXPECT_TRUE(window.windowTitle().startsWith(QStringLiteral("Kept - ")));
}
