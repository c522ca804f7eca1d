// Pictures of the main window for review, in English and German, with a compilation handed
// over on the command line. Run by scripts/screenshots under a virtual X server; skipped
// unless QUILLMERE_SCREENSHOTS names the folder for the pictures.

#include "MainWindowFixture.h"

#include <QDir>
#include <QPixmap>
#include <gtest/gtest.h>

using namespace quillmere;

TEST(Screenshots, MainWindowInEachLanguage)
{
    const QString folder = qEnvironmentVariable("QUILLMERE_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "QUILLMERE_SCREENSHOTS is not set";
    QDir().mkpath(folder);
    const QString samples = QStringLiteral(QUILLMERE_SOURCE_DIR "/samples/compilation");
    QStringList compilation;
    for (const QString& name : QDir(samples).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        compilation << samples + u'/' + name;

    for (const char* language : {"ENGLISH", "GERMAN"}) {
        test::MainWindowFixture app;
        app.WriteConfig({{QStringLiteral("0.4"), QString::fromLatin1(language)}});
        TFormMasterKVX& main = app.Start(compilation);
        main.resize(950, 648);
        main.AddLog(QStringLiteral("a<b>&\"c\".txt"), false, true);
        test::WaitUntil([] { return false; }, 500);
        const QString path = folder + QStringLiteral("/main-window-%1.png")
                                          .arg(QString::fromLatin1(language).toLower());
        ASSERT_TRUE(main.grab().save(path)) << path.toStdString();
        main.Settings().ShowLog = false;
        main.ApplyShowLog();
        test::WaitUntil([] { return false; }, 200);
        ASSERT_TRUE(main.grab().save(folder + QStringLiteral("/main-window-%1-no-log.png")
                                                  .arg(QString::fromLatin1(language).toLower())));
    }
}
