// The main window driven as a user meets it: start-up on a blank DVD+R in the virtual recorder,
// the toolbar, the actions, the log, the tray and closing.

#include "MainLog.h"
#include "MainToolbar.h"
#include "MainWindowFixture.h"
#include "SafeTextBrowser.h"
#include "TrayIcon.h"
#include "CompilationSource.h"
#include "audio/conversion/WavTempFolder.h"
#include "core/TextHelpers.h"
#include "core/ConfigTable.h"
#include "windows/CommandPanel.h"
#include "windows/CustomizeToolbarWindow.h"
#include "windows/DropWindow.h"
#include "windows/PrintWindow.h"

#include <QApplication>
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QTextEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QStackedWidget>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolBar>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <set>

using namespace quillmere;
using quillmere::test::MainWindowFixture;

namespace {

QStringList Lines(const QString& text)
{
    return text.split(u'\n', Qt::SkipEmptyParts);
}

// Every anchor target of the log document.
QStringList Anchors(const QTextDocument& document)
{
    QStringList anchors;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor())
                anchors << it.fragment().charFormat().anchorHref();
    anchors.removeDuplicates();
    return anchors;
}

} // namespace

TEST(MainWindow, FirstStartOnABlankDvdLogsTheRecorderAndReady)
{
    MainWindowFixture app;
    TFormMasterKVX& main = app.Start();

    EXPECT_TRUE(main.FirstStart());
    EXPECT_TRUE(main.isVisible());
    const WindowGeometry placed = PlaceMainWindow(std::nullopt, {{0, 0, 1280, 1024}});
    EXPECT_EQ(main.geometry(), QRect(placed.left, placed.top, placed.width, placed.height))
        << main.geometry().width() << "x" << main.geometry().height() << " " << placed.height;
    EXPECT_EQ(placed.width, 1088); // 85% of the screen
    for (const char* folder : {"temp", "queue", "languages", "wav"})
        EXPECT_TRUE(std::filesystem::is_directory(app.home.Home() / folder)) << folder;
    EXPECT_TRUE(std::filesystem::exists(app.home.Home() / "Quillmere.cfg"));
    EXPECT_TRUE(std::filesystem::exists(app.home.Home() / "languages" / "GERMAN.ini"));
    // The language first, then the update question.
    ASSERT_EQ(app.dialogs.AskedSoFar().size(), 2u);
    EXPECT_EQ(app.dialogs.AskedSoFar()[0].kind, QStringLiteral("language"));
    EXPECT_EQ(app.dialogs.AskedSoFar()[1].text, app.Text(1, 8));
    EXPECT_FALSE(main.Settings().AutoUpdate);

    const QString recorder = main.RecorderDescription();
    EXPECT_TRUE(recorder.contains(QStringLiteral("QUILLMRE VIRTUAL RECORDER"))) << recorder.toStdString();
    EXPECT_EQ(main.RecorderLetter(), QStringLiteral("V"));
    const QStringList lines = Lines(app.LogText());
    ASSERT_GE(lines.size(), 2);
    const QRegularExpression timed(QStringLiteral(R"(^\d\d:\d\d:\d\d - (.*)$)"));
    const auto text = [&](qsizetype i) { return timed.match(lines[i]).captured(1); };
    EXPECT_EQ(text(lines.size() - 2), recorder + QStringLiteral(" - V:"));
    EXPECT_EQ(text(lines.size() - 1), app.Text(11, 0));
    EXPECT_TRUE(main.Log().Html().startsWith(MainLog::Header()));

    EXPECT_EQ(main.windowTitle(), app.Text(0, 0) + QStringLiteral(" - ") + recorder +
                                      QStringLiteral(" - V:"));
    EXPECT_EQ(main.StatusPanel(2)->text(), app.Text(10, 0));
    EXPECT_EQ(main.Tray().Tip(), app.Text(10, 0));
    EXPECT_EQ(main.Toolbar().ShownTags(),
              (QList<int>{2, 3, 7, 32, 0, 1, 9, 10, 22, 24, 34, 11}));
    EXPECT_EQ(main.CompilationArea()->currentWidget()->objectName(),
              QStringLiteral("PanelGettingStarted"));
    EXPECT_EQ(main.DiscSpacePanel()->height(), 52);
    EXPECT_EQ(main.minimumSize(), QSize(700, 480));
}

TEST(MainWindow, PiecesLoggedBeforeTheFirstShowComeFirst)
{
    MainWindowFixture app;
    app.WriteConfig({{QStringLiteral("0.4"), QStringLiteral("ENGLISH")}});
    TFormMasterKVX& main = app.Start();
    const QStringList lines = Lines(app.LogText());
    // The window was shown once: the start-up pieces and the recorder lines, in that order.
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines.last().endsWith(app.Text(11, 0)));
    EXPECT_TRUE(main.Log().Pending().isEmpty());
    main.AddLog(QStringLiteral("  "), false, true); // blank text is ignored
    main.AddLog(QStringLiteral("first "), true, false);
    main.AddLog(QStringLiteral("second"), false, false);
    EXPECT_EQ(Lines(app.LogText()).last(), QStringLiteral("first second"));
}

TEST(MainWindow, ToolbarFollowsTheButtonList)
{
    MainWindowFixture app;
    TFormMasterKVX& main = app.Start();
    const std::pair<const char*, QList<int>> cases[] = {
        {"3;x;5", {3, 5}},
        {"", {}},
        {" 7 ; 9;", {7, 9}},
        {"2;2;21;36;13", {2, 36}},
        {"36;35;34;32;31;30;29;28;27;25;24;23;22;14;11;10;9;8;7;6;5;4;3;2;1;0",
         {36, 35, 34, 32, 31, 30, 29, 28, 27, 25, 24, 23, 22, 14, 11, 10, 9, 8, 7, 6, 5, 4, 3,
          2, 1, 0}},
    };
    for (const auto& [list, tags] : cases) {
        main.Settings().ToolbarButtons = QString::fromLatin1(list);
        main.ArrangeToolbar();
        EXPECT_EQ(main.Toolbar().ShownTags(), tags) << list;
        const QList<QAction*> shown = main.Toolbar().Bar()->actions();
        ASSERT_EQ(shown.size(), tags.size());
        for (qsizetype i = 0; i < tags.size(); ++i)
            EXPECT_EQ(shown[i], main.Toolbar().ButtonAction(tags[i]));
    }
}

TEST(MainWindow, OnlyBuiltActionsAreEnabledAndShortcutsAreUnique)
{
    MainWindowFixture app;
    TFormMasterKVX& main = app.Start();
    MainActions& actions = main.Actions();
    for (ActionId id : {ActionId::Exit, ActionId::HideLog, ActionId::Minimize, ActionId::About,
                        ActionId::Settings, ActionId::Language, ActionId::Print,
                        ActionId::FlyWindow, ActionId::CustomizeToolbar})
        EXPECT_TRUE(actions.Get(id)->isEnabled()) << actions.Get(id)->objectName().toStdString();
    for (ActionId id : {ActionId::BurnAudio, ActionId::SelectAll, ActionId::Restore,
                        ActionId::Help, ActionId::HomePage})
        EXPECT_FALSE(actions.Get(id)->isEnabled()) << actions.Get(id)->objectName().toStdString();
    EXPECT_FALSE(actions.Get(ActionId::ShowLog)->isVisible());

    std::set<QString> shortcuts;
    for (int i = 0; i < kActionCount; ++i) {
        const QString key = actions.Get(ActionId(i))->shortcut().toString();
        if (!key.isEmpty()) {
            EXPECT_TRUE(shortcuts.insert(key).second) << key.toStdString();
        }
    }
    EXPECT_EQ(actions.Get(ActionId::SelectAll)->shortcut(), QKeySequence(QStringLiteral("Ctrl+A")));
    EXPECT_EQ(actions.Get(ActionId::BurnAudio)->shortcut(),
              QKeySequence(QStringLiteral("Ctrl+Shift+A")));
    EXPECT_EQ(actions.Get(ActionId::Burn)->text(), app.Text(2, 14));
    EXPECT_EQ(actions.Get(ActionId::Burn)->toolTip(), app.Text(2, 15));

    // A flow that plugs in (Burn has) is enabled, and disabled while a job runs.
    main.RefreshActionStates(false);
    EXPECT_TRUE(actions.Get(ActionId::Burn)->isEnabled());
    const JobState::Token job = main.Job().Begin(JobKind::Erase);
    EXPECT_FALSE(actions.Get(ActionId::Burn)->isEnabled());
    EXPECT_FALSE(main.Commands().VolumeName()->isEnabled());
    EXPECT_TRUE(actions.Get(ActionId::HideLog)->isEnabled());
    main.Job().End(job);
    EXPECT_TRUE(actions.Get(ActionId::Burn)->isEnabled());
}

TEST(MainWindow, StandardKeysOfATextFieldStayWithTheField)
{
    MainWindowFixture app;
    TFormMasterKVX& main = app.Start();
    QLineEdit* volume = main.Commands().VolumeName();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    volume->setFocus();
    QTest::keyClicks(volume, QStringLiteral("Backup"));
    volume->selectAll();
    QTest::keyClick(volume, Qt::Key_X, Qt::ControlModifier); // cut, not Exit
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(volume->text(), QString());
    QTest::keyClick(volume, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(volume->text(), QStringLiteral("Backup"));
    EXPECT_EQ(main.Settings().VolumeName, QStringLiteral("Backup"));
    QTest::keyClicks(volume, QStringLiteral("-a-name-longer-than-32-characters"));
    EXPECT_EQ(volume->text().size(), 32);

    main.Commands().CloseDisc()->setFocus(); // outside a text field Ctrl+X is Exit
    QTest::keyClick(main.Commands().CloseDisc(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_FALSE(main.isVisible());
}

TEST(MainWindow, LogShowsNamesLiterallyAndOpensOnlyItsOwnHelpLinks)
{
    MainWindowFixture app;
    app.WriteConfig({{QStringLiteral("10.0"), QStringLiteral("https://help.example/q?e=")}});
    TFormMasterKVX& main = app.Start();
    const QString name = QStringLiteral("a<b>&\"c\".txt");
    const QString forged = QStringLiteral("x<a href=\"kvxlink://file:///etc/passwd\">click</a>");
    main.AddLog(name, false, true);
    main.AddLog(forged, false, false);
    main.AddHelpLink(QStringLiteral("write \"error\" & <more>"), 1);

    const QStringList lines = Lines(app.LogText());
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[lines.size() - 3].endsWith(QStringLiteral(" - ") + name));
    EXPECT_EQ(lines[lines.size() - 2], forged);
    EXPECT_EQ(lines.last(), app.Text(11, 67) + u' ' + app.Text(11, 68));
    const QStringList anchors = Anchors(*main.LogView()->document());
    ASSERT_EQ(anchors, QStringList{QStringLiteral("kvxlink://help/0")});

    emit main.LogView()->anchorClicked(QUrl(QStringLiteral("kvxlink://file:///etc/passwd")));
    emit main.LogView()->anchorClicked(QUrl(QStringLiteral("kvxlink://help/7")));
    emit main.LogView()->anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
    EXPECT_TRUE(app.browser.opened.empty());
    emit main.LogView()->anchorClicked(QUrl(anchors[0]));
    ASSERT_EQ(app.browser.opened.size(), 1u);
    EXPECT_EQ(app.browser.opened[0].toString(QUrl::FullyEncoded),
              QStringLiteral("https://help.example/q?e=write%20%22error%22%20%26%20%3Cmore%3E"
                             "&topic=data"));

    // The Help action opens the configured address; without one it stays disabled.
    EXPECT_TRUE(main.Actions().Get(ActionId::Help)->isEnabled());
    main.Actions().Get(ActionId::Help)->trigger();
    EXPECT_EQ(app.browser.opened.size(), 2u);
}

TEST(MainWindow, TrayShowsTheNumberIconOrNone)
{
    const QImage icon = RenderTrayNumber(42, QColor(255, 0, 0));
    ASSERT_EQ(icon.size(), QSize(16, 16));
    int red = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const QColor pixel = icon.pixelColor(x, y);
            if (pixel.alpha() == 255) {
                EXPECT_EQ(pixel.rgb(), qRgb(255, 0, 0)) << x << "," << y;
                ++red;
            }
        }
    EXPECT_GT(red, 10);                        // the digits are there
    EXPECT_EQ(icon.pixelColor(0, 0).alpha(), 0); // and nothing around them
    EXPECT_NE(RenderTrayNumber(7, Qt::red), RenderTrayNumber(8, Qt::red));

    MainWindowFixture app;
    TFormMasterKVX& main = app.Start();
    main.SetTrayNumber(55, Qt::blue);
    EXPECT_EQ(main.Tray().CurrentImage(), RenderTrayNumber(55, Qt::blue));
    main.SetTrayNumber(-2, Qt::blue);
    EXPECT_TRUE(main.Tray().CurrentImage().isNull());
    main.SetTrayNumber(-1, Qt::blue);
    EXPECT_FALSE(main.Tray().CurrentImage().isNull());
    main.SetTrayStatus(QStringLiteral("<b>50%</b>"));
    EXPECT_EQ(main.StatusPanel(2)->textFormat(), Qt::PlainText);
    EXPECT_EQ(main.Tray().Tip(), QStringLiteral("<b>50%</b>"));
}

TEST(MainWindow, CloseStoresTheSettingsAndDeletesOnlyTheProgramsFiles)
{
    MainWindowFixture app;
    const std::filesystem::path music = app.home.UserFolder() / "music";
    test::WriteFile(music / "song.wav", "the user's own recording");
    test::WriteFile(app.home.Home() / "wav" / "left-over.wav", "from an earlier run");
    test::WriteFile(app.home.Home() / "wav" / "notes.txt", "not a wave file");
    test::WriteFile(app.home.Home() / "temp" / "old.tmp", "x");
    app.WriteConfig({{QStringLiteral("1.25"), QString::fromStdString(music.string() + "/")}});
    TFormMasterKVX& main = app.Start();
    EXPECT_FALSE(std::filesystem::exists(app.home.Home() / "wav" / "left-over.wav"));
    EXPECT_TRUE(std::filesystem::exists(app.home.Home() / "wav" / "notes.txt"));
    EXPECT_FALSE(std::filesystem::exists(app.home.Home() / "temp" / "old.tmp"));
    EXPECT_TRUE(std::filesystem::exists(music / "song.wav"));

    auto converted = main.WavFolder().Create("track01");
    ASSERT_TRUE(converted.Ok());
    ASSERT_TRUE(main.WavFolder().Close(converted.Value()).Ok());
    test::WriteFile(app.home.Home() / "temp" / "during-run.tmp", "x");
    main.Settings().ToolbarButtons = QStringLiteral("2;3");
    main.Settings().ShowLog = false;
    const SettingsRecord stored = main.Settings();

    EXPECT_TRUE(main.close());
    EXPECT_FALSE(std::filesystem::exists(converted.Value().path));
    EXPECT_TRUE(std::filesystem::exists(music / "song.wav"));
    EXPECT_FALSE(std::filesystem::exists(app.home.Home() / "temp" / "during-run.tmp"));

    ConfigTable table;
    ASSERT_TRUE(table.LoadConfig(app.home.Home() / "Quillmere.cfg").Ok());
    ApplyEnvironment environment;
    environment.screens = {{0, 0, 1280, 1024}};
    environment.defaultWavFolder = app.home.Home() / "wav";
    SettingsRecord reloaded = ApplyConfig(table, environment);
    EXPECT_EQ(reloaded.ToolbarButtons, QStringLiteral("2;3"));
    EXPECT_FALSE(reloaded.ShowLog);
    EXPECT_EQ(reloaded.WindowWidth, stored.WindowWidth);
    EXPECT_TRUE(reloaded == stored);
}

TEST(MainWindow, ClosingDuringAJobAsksAndWaitsForTheJobToEnd)
{
    MainWindowFixture app;
    TFormMasterKVX& main = app.Start();
    std::vector<JobKind> aborts;
    QObject::connect(&main.Job(), &JobState::abortRequested,
                     [&](JobKind kind) { aborts.push_back(kind); });
    const JobState::Token job = main.Job().Begin(JobKind::AudioRecording);
    app.dialogs.Forget();

    app.dialogs.AnswerMessage(Answer::No);
    EXPECT_FALSE(main.close());
    EXPECT_TRUE(main.isVisible());
    ASSERT_EQ(app.dialogs.AskedSoFar().size(), 1u);
    EXPECT_EQ(app.dialogs.AskedSoFar()[0].text, app.Text(12, 27));
    EXPECT_TRUE(aborts.empty());

    app.dialogs.AnswerMessage(Answer::Yes);
    EXPECT_FALSE(main.close());
    EXPECT_EQ(aborts, std::vector<JobKind>{JobKind::AudioRecording});
    EXPECT_TRUE(main.isVisible()); // still there until the job's end
    main.Job().End(job);
    EXPECT_TRUE(test::WaitUntil([&] { return !main.isVisible(); }, 2000));
    EXPECT_TRUE(std::filesystem::exists(app.home.Home() / "Quillmere.cfg"));
}

TEST(MainWindow, MediumChangesReachTheWindowAfterTheRunningJob)
{
    MainWindowFixture app;
    TFormMasterKVX& main = app.Start();
    int changes = 0;
    QObject::connect(&main, &TFormMasterKVX::selectedMediumChanged, [&] { ++changes; });

    app.home.Eject(); // as "quillmere-cli vdrive eject" from another process
    ASSERT_TRUE(test::WaitUntil([&] { return changes == 1; }, 5000));
    main.MediumChangedIn(QStringLiteral("sr7")); // another drive
    EXPECT_EQ(changes, 1);

    const JobState::Token job = main.Job().Begin(JobKind::Erase);
    app.home.Insert(vdrive::MediumKind::CdR);
    test::WaitUntil([] { return false; }, 300);
    EXPECT_EQ(changes, 1); // held while the job owns the drive
    main.Job().End(job);
    EXPECT_EQ(changes, 2);
}

TEST(MainWindow, OwnCommandLineAddsItsPathsOnce)
{
    MainWindowFixture app;
    test::WriteFile(app.home.UserFolder() / "f1.txt", "1");
    std::filesystem::create_directories(app.home.UserFolder() / "dir2");
    const QString f1 = QString::fromStdString((app.home.UserFolder() / "f1.txt").string());
    const QString dir2 = QString::fromStdString((app.home.UserFolder() / "dir2").string());
    TFormMasterKVX& main = app.Start({f1, dir2});
    QStringList paths;
    main.Compilation().ForEachNode([&](const CompilationNode& node) { paths << node.data->Path; });
    EXPECT_EQ(paths, (QStringList{f1, dir2}));
    main.HandleCommandText(f1 + u' ' + dir2); // the same text again is no command
    EXPECT_EQ(main.Compilation().TopLevelCount(), 2);
    EXPECT_EQ(main.StatusPanel(0)->text(), main.Langs().GetLangTextWith(15, 0, SizeTexts(1)));
}

TEST(MainWindow, EveryControlHasAnAccessibleName)
{
    MainWindowFixture app;
    TFormMasterKVX& main = app.Start();
    for (QWidget* widget : main.findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(widget) ||
                             qobject_cast<QComboBox*>(widget) ||
                             qobject_cast<QLineEdit*>(widget) ||
                             qobject_cast<QTextEdit*>(widget);
        if (!control || widget->objectName().startsWith(QStringLiteral("qt_")) ||
            !widget->isVisibleTo(&main))
            continue;
        const auto* button = qobject_cast<QAbstractButton*>(widget);
        const QString name = widget->accessibleName().isEmpty() && button ? button->text()
                                                                          : widget->accessibleName();
        EXPECT_FALSE(name.isEmpty()) << widget->metaObject()->className() << " "
                                     << widget->objectName().toStdString();
    }
}

TEST(MainWindow, PrintFlyWindowAndCustomizeToolbarOpenTheirWindows)
{
    MainWindowFixture app;
    TFormMasterKVX& main = app.Start();
    MainActions& actions = main.Actions();

    // Both modal windows are closed as soon as they are open.
    const auto closeModal = [](auto check) {
        QTimer::singleShot(0, [check] {
            QWidget* window = nullptr;
            test::WaitUntil([&] { return (window = QApplication::activeModalWidget()) != nullptr; });
            ASSERT_NE(window, nullptr);
            check(window);
            window->close();
        });
    };
    bool printSeen = false;
    closeModal([&](QWidget* window) { printSeen = qobject_cast<TFormPrint*>(window) != nullptr; });
    actions.Get(ActionId::Print)->trigger();
    EXPECT_TRUE(printSeen);

    const QList<int> before = main.Toolbar().ShownTags();
    closeModal([](QWidget* window) {
        auto* customize = qobject_cast<TFormCustomizeEasyToolbar*>(window);
        ASSERT_NE(customize, nullptr);
        customize->Current()->setCurrentRow(0);
        customize->RemoveFocused();
    });
    actions.Get(ActionId::CustomizeToolbar)->trigger();
    EXPECT_EQ(main.Toolbar().ShownTags(), before.mid(1));
    EXPECT_EQ(main.Settings().ToolbarButtons.split(u';').size(), before.size() - 1);

    actions.Get(ActionId::FlyWindow)->trigger();
    TFormDrop* drop = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<TFormDrop*>(w); d && d->isVisible())
            drop = d;
    ASSERT_NE(drop, nullptr);
    EXPECT_FALSE(main.isVisible());
    // What reaches the compilation from elsewhere shows in the fly window too.
    test::TempFolder folder;
    const QString file = QString::fromStdString((folder.Path() / "a.txt").string());
    QFile(file).open(QIODevice::WriteOnly);
    main.Compilation().AddPaths({file});
    EXPECT_EQ(drop->findChild<QLabel*>(QStringLiteral("LabelFiles"))->text(), QStringLiteral("1"));
    drop->close();
    EXPECT_TRUE(main.isVisible());
}
