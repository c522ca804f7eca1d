// Pictures of the seven settings pages in English and German for review. Run by
// scripts/screenshots under a virtual X server; skipped unless QUILLMERE_SCREENSHOTS names the
// folder for the pictures.

#include "SettingsFixture.h"

#include <QDir>
#include <QPixmap>
#include <gtest/gtest.h>

using namespace quillmere;

TEST(Screenshots, SettingsPagesInEnglishAndGerman)
{
    const QString folder = qEnvironmentVariable("QUILLMERE_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "QUILLMERE_SCREENSHOTS is not set";
    QDir().mkpath(folder);
    for (const char* language : {"ENGLISH", "GERMAN"}) {
        test::SettingsFixture app;
        app.InstallBuiltInLanguages();
        ASSERT_TRUE(app.Services()
                        .Langs()
                        .ChangeLanguage(QString::fromLatin1(language), false, app.LanguagesFolder(),
                                        app.Services().Settings().Language, {})
                        .languageSet);
        TFormSettings& window = app.Open(TFormSettings::kGeneralPage);
        for (int page = 1; page <= TFormSettings::kPageCount; ++page) {
            window.ShowSettingsPage(page);
            test::WaitUntil([] { return false; }, 200);
            const QString path = folder + QStringLiteral("/settings-%1-page%2.png")
                                              .arg(QString::fromLatin1(language).toLower())
                                              .arg(page);
            ASSERT_TRUE(window.grab().save(path)) << path.toStdString();
        }
    }
}
