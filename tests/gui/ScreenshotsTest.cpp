// Pictures of the main window for review, in English and German, with a compilation handed
// over on the command line, and of the print, toolbar and fly windows. Run by scripts/screenshots under a virtual X server; skipped
// unless QUILLMERE_SCREENSHOTS names the folder for the pictures.

#include "MainWindowFixture.h"
#include "MainToolbar.h"
#include "windows/CustomizeToolbarWindow.h"
#include "windows/DropWindow.h"
#include "windows/PrintWindow.h"

#include <QDir>
#include <QPixmap>
#include <gtest/gtest.h>

using namespace quillmere;

namespace {

QStringList SampleCompilation()
{
    const QString samples = QStringLiteral(QUILLMERE_SOURCE_DIR "/samples/compilation");
    QStringList compilation;
    for (const QString& name : QDir(samples).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        compilation << samples + u'/' + name;
    return compilation;
}

} // namespace

TEST(Screenshots, MainWindowInEachLanguage)
{
    const QString folder = qEnvironmentVariable("QUILLMERE_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "QUILLMERE_SCREENSHOTS is not set";
    QDir().mkpath(folder);
    const QStringList compilation = SampleCompilation();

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

TEST(Screenshots, PrintFlyAndToolbarWindowsWithACompilation)
{
    const QString folder = qEnvironmentVariable("QUILLMERE_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "QUILLMERE_SCREENSHOTS is not set";
    QDir().mkpath(folder);
    const QStringList compilation = SampleCompilation();
    test::MainWindowFixture app;
    TFormMasterKVX& main = app.Start(compilation);
    test::WaitUntil([] { return false; }, 300);

    SettingsRecord& s = main.Settings();
    s.PrintElements[kPrintPath].Included = true;
    s.PrintElements[kPrintSizeDuration].Included = true;
    s.PrintElements[kPrintType].Included = true;
    s.PrintElements[kPrintName].Bold = true;
    TFormPrint print(main);
    print.show();
    test::WaitUntil([] { return false; }, 300);
    ASSERT_TRUE(print.grab().save(folder + QStringLiteral("/print-window.png")));
    print.close();

    TFormCustomizeEasyToolbar toolbar(main.Langs(), main.Toolbar(), s.ToolbarButtons, s.ToolbarButtons,
                                      [&main] { main.ArrangeToolbar(); });
    toolbar.show();
    test::WaitUntil([] { return false; }, 200);
    ASSERT_TRUE(toolbar.grab().save(folder + QStringLiteral("/customize-toolbar.png")));

    TFormDrop* drop = OpenDropWindow(main, main.Actions().Get(ActionId::Burn), main.Actions().Get(ActionId::BurnAudio));
    test::WaitUntil([] { return false; }, 200);
    ASSERT_TRUE(drop->grab().save(folder + QStringLiteral("/fly-window.png")));
    drop->close();
}
