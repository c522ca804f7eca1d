// The settings window as the user sees it: every control through the configuration file and a
// restart, the rules for stored values out of range, the wave folder, one window at a time,
// re-translation on a language change and texts that fit in every shipped language.

#include "SettingsFixture.h"
#include "core/Languages.h"
#include "windows/FormSelectFolder.h"
#include "windows/SettingsAudioPage.h"
#include "windows/SettingsLanguagePage.h"
#include "windows/SettingsPage.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <variant>

using namespace quillmere;
using quillmere::test::SettingsFixture;

namespace {

using ControlValue = std::variant<bool, int, QString>;

// "warning:N" is row N (0-based) of the warning list; other names are control names.
void SetControl(TFormSettings& window, const QString& name, const ControlValue& value)
{
    if (name.startsWith(QStringLiteral("warning:"))) {
        auto* list =
            window.findChild<QTreeWidget*>(QStringLiteral("VirtualStringTreeWarningMessages"));
        list->topLevelItem(name.mid(8).toInt())
            ->setCheckState(0, std::get<bool>(value) ? Qt::Checked : Qt::Unchecked);
        return;
    }
    QObject* control = window.findChild<QObject*>(name);
    ASSERT_NE(control, nullptr) << name.toStdString();
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setChecked(std::get<bool>(value));
    else if (auto* slider = qobject_cast<QSlider*>(control))
        slider->setValue(std::get<int>(value));
    else if (auto* spin = qobject_cast<QSpinBox*>(control))
        spin->setValue(std::get<int>(value));
    else if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->setText(std::get<QString>(value));
    else
        FAIL() << "no way to set " << name.toStdString();
}

ControlValue ReadControl(TFormSettings& window, const QString& name)
{
    if (name.startsWith(QStringLiteral("warning:"))) {
        auto* list =
            window.findChild<QTreeWidget*>(QStringLiteral("VirtualStringTreeWarningMessages"));
        return list->topLevelItem(name.mid(8).toInt())->checkState(0) == Qt::Checked;
    }
    QObject* control = window.findChild<QObject*>(name);
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        return button->isChecked();
    if (auto* slider = qobject_cast<QSlider*>(control))
        return slider->value();
    if (auto* spin = qobject_cast<QSpinBox*>(control))
        return spin->value();
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->text();
    ADD_FAILURE() << "no control " << name.toStdString();
    return false;
}

std::string Describe(const ControlValue& value)
{
    return std::visit(
        [](const auto& v) -> std::string {
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, QString>)
                return v.toStdString();
            else
                return std::to_string(v);
        },
        value);
}

} // namespace

TEST(SettingsWindow, EveryControlSurvivesOkAndARestart)
{
    SettingsFixture app;
    const QString waves = QString::fromStdString((app.Home().UserFolder() / "new/waves").string());
    struct Row
    {
        const char* control;
        ControlValue value;
        const char* key;
        QString stored;
    };
    const std::vector<Row> rows = {
        {"CheckBoxAutoPlayCDDisable", false, "1.35", "0"},
        {"TrackBarDropFormTransparentIntensity", 100, "4.2", "155"},
        {"CheckBoxShowFolderSize", true, "0.9", "1"},
        {"CheckBoxInitializeASPI_InternalFirst", false, "1.41", "0"},
        {"EditAspiLibraryPath", QStringLiteral("/opt/aspi/libaspi.so"), "1.45",
         "/opt/aspi/libaspi.so"},
        {"CheckBoxAutoUpdateEnabled", true, "0.15", "1"},
        {"CheckBoxDriveUnderrunProtection", false, "1.0", "0"},
        {"CheckBoxDriveJoliet", false, "1.1", "0"},
        {"CheckBoxDriveISO9660v1999FS", false, "1.42", "0"},
        {"CheckBoxDriveUDFBridge", true, "1.43", "1"},
        {"CheckBoxDriveRationalRock", true, "1.47", "1"},
        {"CheckBoxDriveKeepLinks", true, "1.48", "1"},
        {"CheckBoxDriveRockRidge", false, "1.46", "0"},
        {"CoolTrackBarDriveCacheSize", 64, "1.5", "64"},
        {"CheckBoxDriveTestWrite", true, "1.6", "1"},
        {"CheckBoxDriveEjectAfterWrite", true, "1.7", "1"},
        {"EditVolumeName", QStringLiteral("Backup <#dd>.<#mm> <b>"), "1.13",
         "Backup <#dd>.<#mm> <b>"},
        {"SpinEditVolumeIncrement", 99999999, "1.14", "99999999"},
        {"CheckBoxDriveUnderrunProtectionAUDIO", false, "1.16", "0"},
        {"CheckBoxDriveOPCAUDIO", false, "1.17", "0"},
        {"CoolTrackBarDriveCacheSizeAUDIO", 128, "1.20", "128"},
        {"RadioTrackAtOnce", true, "1.33", "1"},
        {"EditWAVPath", waves, "1.34", waves + u'/'},
        {"SpinEditPauseBetweenAudioTracks", 2000, "1.36", "2000"},
        {"RadioNormalizeTrack", true, "1.49", "2"},
        {"EditAudioVolumeName", QStringLiteral("Mix <#yyyy>"), "1.28", "Mix <#yyyy>"},
        {"SpinEditAudioVolumeIncrement", 7, "1.29", "7"},
        {"EditAudioVolumeNameCDSongWriter", QStringLiteral("Åse Ödegård"), "1.30", "Åse Ödegård"},
        {"EditAudioVolumeNameCDPerformer", QStringLiteral("Ensemble \"X\""), "1.31",
         "Ensemble \"X\""},
        {"EditAudioVolumeNameCDCatalog", QStringLiteral("1234567890123"), "1.32", "1234567890123"},
        {"warning:0", false, "3.0", "1"},
        {"warning:7", false, "3.21", "1"},
        {"warning:11", false, "3.33", "1"},
        {"warning:3", true, "3.9", "0"},
    };

    TFormSettings& window = app.Open(TFormSettings::kGeneralPage);
    for (const Row& row : rows)
        SetControl(window, QString::fromLatin1(row.control), row.value);
    QTest::mouseClick(window.OkButton(), Qt::LeftButton);
    EXPECT_TRUE(test::WaitUntil([&] { return app.Window() == nullptr; }));
    EXPECT_TRUE(app.Dialogs().AskedSoFar().empty());

    for (const Row& row : rows)
        EXPECT_EQ(app.Stored(QString::fromLatin1(row.key)), row.stored) << row.control;
    EXPECT_TRUE(std::filesystem::is_directory(waves.toStdString()));
    // The question is no longer asked.
    EXPECT_TRUE(app.Services().Settings().Confirmations[kConfirmCloseDisc].DontAsk);

    app.Restart();
    TFormSettings& again = app.Open(TFormSettings::kAudioPage);
    for (const Row& row : rows) {
        const QString name = QString::fromLatin1(row.control);
        const ControlValue shown = ReadControl(again, name);
        const ControlValue expected =
            name == QLatin1String("EditWAVPath") ? ControlValue(waves + u'/') : row.value;
        EXPECT_EQ(shown, expected) << row.control << " shows " << Describe(shown);
    }
    EXPECT_EQ(
        again.findChild<QLabel*>(QStringLiteral("CoolTrackBarDriveCacheSizeAUDIOValue"))->text(),
        QStringLiteral("128 MByte"));
    // Rational Rock Ridge and kept links wait for Rock Ridge, which is off now.
    for (const char* name : {"CheckBoxDriveRationalRock", "CheckBoxDriveKeepLinks"})
        EXPECT_FALSE(again.findChild<QWidget*>(QString::fromLatin1(name))->isEnabled()) << name;
    SetControl(again, QStringLiteral("CheckBoxDriveRockRidge"), true);
    EXPECT_TRUE(again.findChild<QWidget*>(QStringLiteral("CheckBoxDriveKeepLinks"))->isEnabled());
}

TEST(SettingsWindow, StoredValuesOutOfRangeShowWithinTheControlsRange)
{
    struct Case
    {
        const char* key;
        const char* stored;
        const char* control;
        ControlValue shown;
        const char* storedAfterOk;
    };
    const Case cases[] = {
        {"1.5", "8", "CoolTrackBarDriveCacheSize", 16, "16"},
        {"1.5", "500", "CoolTrackBarDriveCacheSize", 128, "128"},
        {"1.20", "-3", "CoolTrackBarDriveCacheSizeAUDIO", 16, "16"},
        {"4.2", "180", "TrackBarDropFormTransparentIntensity", 75, "180"},
        {"4.2", "0", "TrackBarDropFormTransparentIntensity", 230, "25"},
        {"4.2", "300", "TrackBarDropFormTransparentIntensity", 0, "255"},
        {"1.14", "0", "SpinEditVolumeIncrement", 1, "1"},
        {"1.29", "123456789", "SpinEditAudioVolumeIncrement", 99999999, "99999999"},
        {"1.36", "-40", "SpinEditPauseBetweenAudioTracks", 0, "0"},
        {"1.36", "12000", "SpinEditPauseBetweenAudioTracks", 9999, "9999"},
        {"1.33", "7", "RadioDiscAtOnce", true, "0"},
        {"1.49", "1", "RadioNormalizeAlbum", true, "1"},
        {"1.49", "3", "RadioNormalizeOff", true, "0"},
        {"1.49", "loud", "RadioNormalizeOff", true, "0"},
    };
    for (const Case& c : cases) {
        SettingsFixture app;
        app.StoreAndRestart({{QString::fromLatin1(c.key), QString::fromLatin1(c.stored)}});
        TFormSettings& window = app.Open(TFormSettings::kGeneralPage);
        EXPECT_EQ(ReadControl(window, QString::fromLatin1(c.control)), c.shown)
            << c.key << "=" << c.stored;
        QTest::mouseClick(window.OkButton(), Qt::LeftButton);
        EXPECT_EQ(app.Stored(QString::fromLatin1(c.key)), QString::fromLatin1(c.storedAfterOk))
            << c.key << "=" << c.stored;
    }
}

TEST(SettingsWindow, CacheValueLabelFollowsTheBar)
{
    SettingsFixture app;
    TFormSettings& window = app.Open(TFormSettings::kDataPage);
    auto* bar = window.findChild<QSlider*>(QStringLiteral("CoolTrackBarDriveCacheSize"));
    auto* value = window.findChild<QLabel*>(QStringLiteral("CoolTrackBarDriveCacheSizeValue"));
    EXPECT_EQ(value->text(), QStringLiteral("32 MByte"));
    bar->setFocus();
    QTest::keyClick(bar, Qt::Key_End);
    EXPECT_EQ(value->text(), QStringLiteral("128 MByte"));
    QTest::keyClick(bar, Qt::Key_Home);
    EXPECT_EQ(value->text(), QStringLiteral("10 MByte"));
    // Drive name and device name, bold.
    auto* letter = window.findChild<QLabel*>(QStringLiteral("LabelDataLetter"));
    EXPECT_EQ(letter->text(), QStringLiteral("sr7:"));
    EXPECT_TRUE(letter->font().bold());
}

TEST(SettingsWindow, CancelKeepsEverythingAndApplyCanBePressedAgain)
{
    SettingsFixture app;
    TFormSettings& window = app.Open(TFormSettings::kDataPage);
    SetControl(window, QStringLiteral("CheckBoxDriveUDFBridge"), true);
    QTest::mouseClick(window.CancelButton(), Qt::LeftButton);
    EXPECT_TRUE(test::WaitUntil([&] { return app.Window() == nullptr; }));
    EXPECT_FALSE(app.Services().Settings().DataUDFBridge);
    EXPECT_FALSE(std::filesystem::exists(app.Services().Folders().configFile));

    TFormSettings& second = app.Open(TFormSettings::kDataPage);
    EXPECT_FALSE(std::get<bool>(ReadControl(second, QStringLiteral("CheckBoxDriveUDFBridge"))));
    SetControl(second, QStringLiteral("CheckBoxDriveUDFBridge"), true);
    QTest::mouseClick(second.ApplyButton(), Qt::LeftButton);
    EXPECT_EQ(app.Stored(QStringLiteral("1.43")), QStringLiteral("1"));
    SetControl(second, QStringLiteral("CheckBoxDriveUDFBridge"), false);
    QTest::mouseClick(second.ApplyButton(), Qt::LeftButton);
    EXPECT_EQ(app.Stored(QStringLiteral("1.43")), QStringLiteral("0"));
    EXPECT_EQ(app.Window(), &second);
}

TEST(SettingsWindow, AConfigurationThatCannotBeSavedIsReported)
{
    SettingsFixture app;
    // A folder stands where the configuration file goes.
    std::filesystem::create_directories(app.Services().Folders().configFile);
    TFormSettings& window = app.Open(TFormSettings::kDataPage);
    SetControl(window, QStringLiteral("CheckBoxDriveUDFBridge"), true);
    EXPECT_FALSE(window.ApplySettings());
    ASSERT_EQ(app.Dialogs().AskedSoFar().size(), 1u);
    const QString reported = app.Dialogs().AskedSoFar()[0].text;
    EXPECT_TRUE(
        reported.startsWith(app.Services().Langs().GetLangTextWith(3, 121, {}).section(u'(', 0, 0)))
        << reported.toStdString();
    // The setting holds for this run all the same.
    EXPECT_TRUE(app.Services().Settings().DataUDFBridge);
}

TEST(SettingsWindow, OneWindowAtATimeOnItsOwnPage)
{
    SettingsFixture app;
    const Languages& texts = app.Services().Langs();
    TFormSettings& window = app.Open(TFormSettings::kDataVolumePage);
    EXPECT_EQ(window.windowTitle(), texts.GetLangText(3, 0) + " - " + texts.GetLangText(3, 47));
    EXPECT_EQ(window.y(), 0);
    EXPECT_EQ(window.size(), QSize(692, 446));
    EXPECT_EQ(window.windowModality(), Qt::WindowModal);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);

    // Clicking an entry of the list shows its page.
    QListWidget* pages = window.PageList();
    const QRect entry = pages->visualItemRect(pages->item(6));
    QTest::mouseClick(pages->viewport(), Qt::LeftButton, {}, entry.center());
    EXPECT_EQ(window.CurrentPage(), TFormSettings::kWarningsPage);
    EXPECT_EQ(window.windowTitle(), texts.GetLangText(3, 0) + " - " + texts.GetLangText(3, 71));

    // A second request raises the same window and keeps its page.
    EXPECT_EQ(&app.Open(TFormSettings::kLanguagePage), &window);
    EXPECT_EQ(window.CurrentPage(), TFormSettings::kWarningsPage);
}

TEST(SettingsWindow, WaveFolderThatCannotBeUsedIsRefusedWithItsReason)
{
    SettingsFixture app;
    const QString before = app.Services().Settings().WavTempFolder;
    const std::filesystem::path file = app.Home().UserFolder() / "a-file";
    std::filesystem::create_directories(app.Home().UserFolder());
    test::WriteFile(file, "not a folder");
    const QString cases[] = {QString::fromStdString(file.string()),
                             QString::fromStdString((file / "below").string()),
                             QStringLiteral("/proc/no-such-folder")};
    TFormSettings& window = app.Open(TFormSettings::kAudioPage);
    auto* edit = window.findChild<QLineEdit*>(QStringLiteral("EditWAVPath"));
    for (const QString& wanted : cases) {
        app.Dialogs().Forget();
        edit->setText(wanted);
        EXPECT_FALSE(window.ApplySettings()) << wanted.toStdString();
        EXPECT_EQ(app.Services().Settings().WavTempFolder, before);
        EXPECT_EQ(edit->text(), before);
        ASSERT_EQ(app.Dialogs().AskedSoFar().size(), 1u) << wanted.toStdString();
        EXPECT_TRUE(app.Dialogs().AskedSoFar()[0].text.contains(wanted));
        EXPECT_EQ(app.Stored(QStringLiteral("1.34")), before);
    }
    // Empty keeps the folder without a word.
    app.Dialogs().Forget();
    edit->setText(QStringLiteral("   "));
    EXPECT_TRUE(window.ApplySettings());
    EXPECT_EQ(app.Services().Settings().WavTempFolder, before);
    EXPECT_TRUE(app.Dialogs().AskedSoFar().empty());

    // The Select button opens the folder picker: Cancel leaves the box alone, a chosen folder
    // fills it.
    const QString chosen = QString::fromStdString(app.Home().UserFolder().string());
    const auto pick = [&](bool choose) {
        QTimer::singleShot(0, [&, choose] {
            TFormSelectFolder* picker = nullptr;
            test::WaitUntil([&] {
                picker = qobject_cast<TFormSelectFolder*>(QApplication::activeModalWidget());
                return picker != nullptr;
            });
            ASSERT_NE(picker, nullptr);
            EXPECT_EQ(picker->windowTitle(), app.Services().Langs().GetLangText(3, 99));
            picker->Browse(chosen);
            (choose ? picker->OkButton() : picker->CancelButton()).click();
        });
        QTest::mouseClick(window.AudioPage()->SelectWavFolderButton(), Qt::LeftButton);
    };
    pick(false);
    EXPECT_EQ(edit->text(), before);
    pick(true);
    EXPECT_EQ(edit->text(), chosen + u'/');
}

TEST(SettingsWindow, DriveLayerOrderAsksForARestartWhenClicked)
{
    SettingsFixture app;
    TFormSettings& window = app.Open(TFormSettings::kGeneralPage);
    auto* box =
        window.findChild<QCheckBox*>(QStringLiteral("CheckBoxInitializeASPI_InternalFirst"));
    box->click();
    ASSERT_EQ(app.Dialogs().AskedSoFar().size(), 1u);
    EXPECT_EQ(app.Dialogs().AskedSoFar()[0].text, app.Services().Langs().GetLangText(3, 106));
}

TEST(SettingsWindow, LanguageChangeRetranslatesOpenWindowsAtOnce)
{
    SettingsFixture app;
    app.InstallBuiltInLanguages();
    int signalled = 0;
    QObject::connect(&app.Services().Signals(), &ServiceSignals::languageChanged,
                     [&] { ++signalled; });
    TFormSettings& window = app.Open(TFormSettings::kLanguagePage);
    QListWidget* list = window.LanguagePage()->List();
    ASSERT_EQ(list->count(), BuiltInLanguageNames().size());
    list->setCurrentItem(list->findItems(QStringLiteral("GERMAN"), Qt::MatchExactly).front());
    QTest::mouseClick(window.ApplyButton(), Qt::LeftButton);

    const LanguageFile german = LanguageFile::Parse(BuiltInLanguageFile(QStringLiteral("GERMAN")));
    const auto text = [&](int key) { return DecodeLanguageEscapes(german.Value(3, key)); };
    EXPECT_EQ(signalled, 1);
    EXPECT_EQ(app.Services().Settings().Language, QStringLiteral("GERMAN"));
    EXPECT_EQ(app.Stored(QStringLiteral("0.4")), QStringLiteral("GERMAN"));
    EXPECT_EQ(window.windowTitle(), text(0) + " - " + text(2));
    EXPECT_EQ(window.OkButton()->text(), text(61));
    EXPECT_EQ(window.PageList()->item(6)->text(), text(71));
    EXPECT_EQ(window.findChild<QCheckBox*>(QStringLiteral("CheckBoxDriveJoliet"))->text(),
              text(35));
    EXPECT_EQ(window.findChild<QToolButton*>(QStringLiteral("ToolButtonLanNew"))->text(), text(5));
    auto* warnings =
        window.findChild<QTreeWidget*>(QStringLiteral("VirtualStringTreeWarningMessages"));
    EXPECT_EQ(
        warnings->topLevelItem(7)->text(0),
        DecodeLanguageEscapes(german.Value(17, 19)).replace(u'\r', u' ').replace(u'\n', u' '));

    // A double click on a language acts as OK.
    const auto french = list->findItems(QStringLiteral("FRENCH"), Qt::MatchExactly).front();
    list->setCurrentItem(french);
    const QPoint onFrench = list->visualItemRect(french).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, onFrench);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, onFrench);
    EXPECT_TRUE(test::WaitUntil([&] { return app.Window() == nullptr; }));
    EXPECT_EQ(app.Services().Langs().CurrentLanguage(), QStringLiteral("FRENCH"));
}

TEST(SettingsWindow, ApplyWithNoLanguageFilesKeepsTheCurrentLanguage)
{
    SettingsFixture app;
    app.InstallBuiltInLanguages();
    QString setting;
    ASSERT_TRUE(app.Services()
                    .Langs()
                    .ChangeLanguage(QStringLiteral("ITALIAN"), false, app.LanguagesFolder(),
                                    app.Services().Settings().Language, {})
                    .languageSet);
    TFormSettings& window = app.Open(TFormSettings::kLanguagePage);
    std::filesystem::remove_all(app.LanguagesFolder());
    std::filesystem::create_directories(app.LanguagesFolder());
    window.LanguagePage()->FillLanguageList(QStringLiteral("ITALIAN"));
    ASSERT_EQ(window.LanguagePage()->List()->count(), 0);
    EXPECT_TRUE(window.ApplySettings());
    EXPECT_EQ(app.Services().Langs().CurrentLanguage(), QStringLiteral("ITALIAN"));
    EXPECT_EQ(app.Stored(QStringLiteral("0.4")), QStringLiteral("ITALIAN"));

    // With a list but nothing selected, the first language is taken.
    app.InstallBuiltInLanguages();
    window.LanguagePage()->FillLanguageList(QString());
    window.LanguagePage()->List()->clearSelection();
    EXPECT_TRUE(window.ApplySettings());
    EXPECT_EQ(app.Services().Langs().CurrentLanguage(), BuiltInLanguageNames().front());
}

// Every caption of every page must fit its control in each shipped language.
TEST(SettingsWindow, NoTextIsCutOffInAnyShippedLanguage)
{
    SettingsFixture app;
    app.InstallBuiltInLanguages();
    for (const QString& language : BuiltInLanguageNames()) {
        ASSERT_TRUE(app.Services()
                        .Langs()
                        .ChangeLanguage(language, false, app.LanguagesFolder(),
                                        app.Services().Settings().Language, {})
                        .languageSet);
        emit app.Services().Signals().languageChanged();
        TFormSettings& window = app.Open(TFormSettings::kGeneralPage);
        for (int page = 1; page <= TFormSettings::kPageCount; ++page) {
            window.ShowSettingsPage(page);
            QApplication::processEvents();
            QWidget* shown = window.Page(page);
            for (QWidget* control : shown->findChildren<QWidget*>()) {
                if (!control->isVisible())
                    continue;
                int needed = 0;
                QString caption;
                if (auto* label = qobject_cast<QLabel*>(control)) {
                    if (label->wordWrap() || label->text().isEmpty())
                        continue;
                    caption = label->text();
                    needed = label->sizeHint().width();
                } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
                    caption = button->text();
                    needed = button->sizeHint().width();
                } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
                    caption = group->title();
                    needed = group->minimumSizeHint().width();
                } else {
                    continue;
                }
                EXPECT_LE(needed, control->width())
                    << language.toStdString() << " page " << page << " "
                    << control->objectName().toStdString() << ": " << caption.toStdString();
                EXPECT_FALSE(control->accessibleName().isEmpty() && !caption.isEmpty() &&
                             !qobject_cast<QLabel*>(control))
                    << language.toStdString() << " " << control->objectName().toStdString()
                    << " has no accessible name";
            }
        }
        window.ShowSettingsPage(TFormSettings::kLanguagePage);
        SettingsLanguagePage& languagePage = *window.LanguagePage();
        for (QToolButton* button :
             {languagePage.NewButton(), languagePage.DeleteButton(), languagePage.ModifyButton(),
              languagePage.SubmitButton(), languagePage.CheckButton()})
            EXPECT_TRUE(button->isVisible())
                << language.toStdString() << " " << button->objectName().toStdString();
        QListWidget* pages = window.PageList();
        for (int row = 0; row < pages->count(); ++row)
            EXPECT_LE(pages->visualItemRect(pages->item(row)).right(), pages->viewport()->width())
                << language.toStdString() << " entry " << row;
        delete &window;
    }
}
