// The toolbar customisation on the main window's real actions, and the fly window: its
// placement over screen layouts and what a drop adds.

#include "FakeMainWindowServices.h"
#include "GuiTestSupport.h"
#include "MainActions.h"
#include "MainToolbar.h"
#include "windows/CustomizeToolbarWindow.h"
#include "windows/BrowserWindow.h"
#include "windows/DropWindow.h"
#include "windows/PrintWindow.h"
#include "net/BoundedFetch.h"
#include "RecordingUrlOpener.h"

#include <QDropEvent>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTextEdit>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QToolBar>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace quillmere;

namespace {

QList<int> TagsOf(const QListWidget* list)
{
    QList<int> tags;
    for (int row = 0; row < list->count(); ++row)
        tags << list->item(row)->data(Qt::UserRole).toInt();
    return tags;
}

void Focus(QListWidget* list, int tag)
{
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->data(Qt::UserRole).toInt() == tag)
            list->setCurrentRow(row);
}

// The controls of a window that a screen reader could not name.
QStringList UnnamedControls(QWidget& window)
{
    QStringList unnamed;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QComboBox*>(widget)
                             || qobject_cast<QLineEdit*>(widget) || qobject_cast<QTextEdit*>(widget)
                             || qobject_cast<QAbstractSpinBox*>(widget) || qobject_cast<QListWidget*>(widget);
        // The parts of a combined control are named by the control.
        const bool part = qobject_cast<QComboBox*>(widget->parentWidget())
                          || qobject_cast<QAbstractSpinBox*>(widget->parentWidget());
        if (!control || part || widget->objectName().startsWith(QStringLiteral("qt_")))
            continue;
        if (widget->accessibleName().isEmpty())
            unnamed << QString::fromLatin1(widget->metaObject()->className()) + u' ' + widget->objectName();
    }
    return unnamed;
}

} // namespace

TEST(SmallWindows, EveryControlHasAnAccessibleName)
{
    test::GuiTestHome home(std::nullopt);
    test::FakeMainWindowServices services(home.Home());
    TFormPrint print(services);
    EXPECT_EQ(UnnamedControls(print).join(u','), QString());
    TFormDrop drop(services, nullptr, nullptr);
    EXPECT_EQ(UnnamedControls(drop).join(u','), QString());
    test::RecordingUrlOpener opener;
    TFormBrowser browser(services.Langs(), opener, QUrl(QStringLiteral("http://127.0.0.1:9/")), {}, {}, FetchLimits{});
    EXPECT_EQ(UnnamedControls(browser).join(u','), QString());
    QObject owner;
    auto* actions = new MainActions(&owner);
    actions->ApplyCaptions(services.Langs());
    QToolBar bar;
    MainToolbar toolbar(&bar, *actions);
    QString setting = SettingsRecord().ToolbarButtons;
    TFormCustomizeEasyToolbar customize(services.Langs(), toolbar, setting, setting, [] {});
    EXPECT_EQ(UnnamedControls(customize).join(u','), QString());
}

TEST(CustomizeToolbar, ListsFollowTheSettingAndEveryChangeIsAppliedAtOnce)
{
    Languages languages;
    QObject owner;
    auto* actions = new MainActions(&owner);
    actions->ApplyCaptions(languages);
    QToolBar bar;
    MainToolbar toolbar(&bar, *actions);
    QString setting = QStringLiteral("3;x;5;999");
    const QString defaults = SettingsRecord().ToolbarButtons;
    int applied = 0;
    const auto apply = [&] {
        ++applied;
        toolbar.ArrangeToolbar(setting);
    };
    apply();
    TFormCustomizeEasyToolbar window(languages, toolbar, setting, defaults, apply);
    EXPECT_EQ(TagsOf(window.Current()), (QList<int>{3, 5}));
    EXPECT_EQ(window.Available()->count() + 2, toolbar.AllTags().size());
    EXPECT_FALSE(TagsOf(window.Available()).contains(3));
    EXPECT_FALSE(window.Current()->item(0)->text().isEmpty());

    // Add after the focused current entry, by button and by double click (at the end when
    // nothing is focused).
    const int first = TagsOf(window.Available()).first();
    Focus(window.Available(), first);
    Focus(window.Current(), 3);
    window.findChild<QPushButton*>(QStringLiteral("ButtonAdd"))->click();
    EXPECT_EQ(setting, QStringLiteral("3;%1;5").arg(first));
    EXPECT_EQ(toolbar.ShownTags(), (QList<int>{3, first, 5}));
    window.Current()->setCurrentRow(-1);
    window.Current()->clearSelection();
    QListWidgetItem* next = window.Available()->item(0);
    const int second = next->data(Qt::UserRole).toInt();
    window.Available()->setCurrentItem(next);
    emit window.Available()->itemDoubleClicked(next);
    EXPECT_EQ(toolbar.ShownTags(), (QList<int>{3, first, 5, second}));

    // A drag within the current list reorders; Remove takes the entry back.
    window.Current()->model()->moveRow(QModelIndex(), 3, QModelIndex(), 0);
    EXPECT_EQ(setting, QStringLiteral("%1;3;%2;5").arg(second).arg(first));
    Focus(window.Current(), 3);
    window.findChild<QPushButton*>(QStringLiteral("ButtonRemove"))->click();
    EXPECT_EQ(toolbar.ShownTags(), (QList<int>{second, first, 5}));
    EXPECT_TRUE(TagsOf(window.Available()).contains(3));

    window.findChild<QPushButton*>(QStringLiteral("ButtonReset"))->click();
    EXPECT_EQ(setting, defaults);
    EXPECT_EQ(TagsOf(window.Current()), ParseToolbarButtons(defaults, toolbar.AllTags()));
    EXPECT_EQ(toolbar.ShownTags(), TagsOf(window.Current()));
    EXPECT_EQ(window.Available()->count() + window.Current()->count(), toolbar.AllTags().size());
}

TEST(DropWindow, PlacementOverScreenLayouts)
{
    const QSize size(200, 100);
    const QRect left(0, 0, 1920, 1080);
    const QRect right(1920, 0, 1280, 1024);
    struct Case
    {
        const char* what;
        QPoint stored;
        QList<QRect> screens;
        QPoint expected;
        bool store;
    };
    const std::vector<Case> cases{
        {"inside", {100, 200}, {left}, {100, 200}, false},
        {"near the right edge", {1915, 50}, {left}, {1908, 50}, false},
        {"near the bottom edge", {40, 1075}, {left}, {40, 1068}, false},
        {"near both edges", {1919, 1079}, {left}, {1908, 1068}, false},
        {"on the second monitor", {3195, 1020}, {left, right}, {3188, 1012}, false},
        {"on no monitor", {5000, 5000}, {left, right}, {860, 490}, true},
        {"above the screens", {100, -500}, {left}, {860, 490}, true},
        {"monitor removed", {2500, 100}, {left}, {860, 490}, true},
    };
    for (const Case& c : cases) {
        const DropPlacement place = PlaceDropWindow(c.stored, size, c.screens);
        EXPECT_EQ(place.position, c.expected) << c.what;
        EXPECT_EQ(place.store, c.store) << c.what;
    }
}

TEST(DropWindow, DropsAddLocalFilesAndPlaylistEntriesWhileTheMainWindowIsHidden)
{
    test::GuiTestHome home(std::nullopt);
    test::FakeMainWindowServices services(home.Home());
    const std::filesystem::path user = home.UserFolder();
    std::filesystem::create_directories(user / "dir");
    const auto file = [&](const char* name, const QByteArray& text = "x") {
        const QString path = QString::fromStdString((user / name).string());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    };
    const QString a = file("a.wav"), b = file("b.wav"), c = file("c.wav");
    const QString list1 = file("one.m3u", "a.wav\nhttp://example.invalid/x.mp3\n");
    const QString list2 = file("two.M3U", "b.wav\n");
    const QString dir = QString::fromStdString((user / "dir").string());
    const auto urls = [](const QStringList& paths) {
        QList<QUrl> list;
        for (const QString& p : paths)
            list << QUrl::fromLocalFile(p);
        return list;
    };

    services.ShowMain();
    services.Settings().DropWindowLeft = 100000; // beyond every screen: centred
    TFormDrop* window = OpenDropWindow(services, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(services.MainWidget()->isVisible());
    EXPECT_TRUE(window->isVisible());
    EXPECT_NE(services.Settings().DropWindowLeft, 100000);
    EXPECT_EQ(OpenDropWindow(services, nullptr, nullptr), window);

    const auto dropped = [&](const QList<QUrl>& list) {
        services.compilation.Clear();
        auto* mime = new QMimeData;
        mime->setUrls(list);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &enter);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &drop);
        delete mime;
        return services.compilation.Paths();
    };
    EXPECT_EQ(dropped(urls({a, b, c})), (QStringList{b, c, a}));
    EXPECT_EQ(dropped(urls({list1, list2})), (QStringList{a, b}));
    EXPECT_EQ(dropped(urls({list1, dir})), (QStringList{dir, list1}));
    // Addresses from a web browser are not taken.
    EXPECT_EQ(dropped({QUrl(QStringLiteral("https://example.invalid/a.mp3")), QUrl::fromLocalFile(c)}),
              (QStringList{c}));
    EXPECT_TRUE(dropped({QUrl(QStringLiteral("https://example.invalid/a.mp3"))}).isEmpty());

    dropped(urls({a, dir}));
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("LabelFiles"))->text(), QStringLiteral("1"));
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("LabelFolders"))->text(), QStringLiteral("1"));

    window->move(321, 123);
    window->close();
    EXPECT_TRUE(test::WaitUntil([&] { return services.MainWidget()->isVisible(); }));
    EXPECT_EQ(services.Settings().DropWindowLeft, 321);
    EXPECT_EQ(services.Settings().DropWindowTop, 123);
}
