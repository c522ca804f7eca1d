#include "DropWindow.h"

#include "BusyCursor.h"
#include "CompilationSource.h"
#include "MainWindowServices.h"
#include "PlainText.h"
#include "model/Playlists.h"
#include "core/Languages.h"
#include "core/TextHelpers.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QWindow>

namespace quillmere {
namespace {

constexpr int kEdgeMargin = 12;

QStringList LocalPaths(const QList<QUrl>& urls)
{
    QStringList paths;
    for (const QUrl& url : urls)
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths << url.toLocalFile();
    return paths;
}

QPointer<TFormDrop>& OpenWindow()
{
    static QPointer<TFormDrop> window;
    return window;
}

} // namespace

DropPlacement PlaceDropWindow(QPoint stored, QSize size, const QList<QRect>& screens)
{
    const QRect window(stored, size);
    const QRect* monitor = nullptr;
    int best = 0;
    for (const QRect& screen : screens) {
        const QRect common = screen.intersected(window);
        const int area = common.isEmpty() ? 0 : common.width() * common.height();
        if (area > best) {
            best = area;
            monitor = &screen;
        }
    }
    if (!monitor) {
        if (screens.isEmpty())
            return {stored, false};
        const QRect& primary = screens.first();
        return {QPoint(primary.left() + (primary.width() - size.width()) / 2,
                       primary.top() + (primary.height() - size.height()) / 2),
                true};
    }
    QPoint position = stored;
    const int right = monitor->left() + monitor->width();
    const int bottom = monitor->top() + monitor->height();
    if (position.x() > right - kEdgeMargin)
        position.setX(right - kEdgeMargin);
    if (position.y() > bottom - kEdgeMargin)
        position.setY(bottom - kEdgeMargin);
    return {position, false};
}

QStringList DroppedPathsToAdd(const QList<QUrl>& urls)
{
    const QStringList paths = LocalPaths(urls);
    if (paths.isEmpty())
        return {};
    const bool allPlaylists = std::all_of(paths.begin(), paths.end(), [](const QString& path) {
        const QString upper = path.toUpper();
        return upper.endsWith(QStringLiteral(".ASX")) || upper.endsWith(QStringLiteral(".M3U"));
    });
    if (allPlaylists) {
        QStringList entries;
        for (const QString& playlist : paths)
            entries << ReadPlaylist(playlist).paths;
        return entries;
    }
    return paths.mid(1) << paths.first();
}

TFormDrop::TFormDrop(IMainWindowServices& services, QAction* burnData, QAction* burnAudio, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_services(services)
{
    setObjectName(QStringLiteral("FormDrop"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAcceptDrops(true);
    const Languages& l = services.Langs();
    setAccessibleName(l.GetLangText(19, 0));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 6, 6, 6);
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("ImageDrop"));
    picture->setPixmap(style()->standardIcon(QStyle::SP_DirOpenIcon).pixmap(64, 64));
    picture->setToolTip(PlainToolTip(l.GetLangText(19, 0)));
    picture->setAccessibleName(l.GetLangText(19, 0));
    grid->addWidget(picture, 0, 0, 4, 1);
    const auto value = [&](const char* name, int hintKey, int row) {
        QLabel* label = NewPlainLabel(QString(), this);
        label->setObjectName(QLatin1String(name));
        label->setToolTip(PlainToolTip(l.GetLangText(19, hintKey)));
        label->setAccessibleName(l.GetLangText(19, hintKey));
        grid->addWidget(label, row, 1);
        return label;
    };
    m_files = value("LabelFiles", 1, 0);
    m_folders = value("LabelFolders", 2, 1);
    m_size = value("LabelSize", 3, 2);
    m_duration = value("LabelDuration", 6, 3);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("ImageClose"));
    close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    close->setToolTip(PlainToolTip(l.GetLangText(19, 4)));
    close->setAccessibleName(l.GetLangText(19, 4));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &QWidget::close);
    grid->addWidget(close, 0, 2, Qt::AlignTop | Qt::AlignRight);

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("PopupMenuDrop"));
    if (burnData)
        m_menu->addAction(burnData);
    if (burnAudio)
        m_menu->addAction(burnAudio);
    m_menu->addSeparator();
    m_menu->addAction(l.GetLangText(19, 5), this, &QWidget::close)->setObjectName(QStringLiteral("CloseFlyWindow"));

    setWindowOpacity(std::clamp(services.Settings().DropWindowAlpha, 0, 255) / 255.0);
    // Kept above the other programs' windows.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive && isVisible())
            raise();
    });
    RefreshTotals();
    adjustSize();
}

void TFormDrop::RefreshTotals()
{
    int files = 0;
    int folders = 0;
    int64_t size = 0;
    double duration = 0;
    m_services.Compilation().ForEachNode([&](const CompilationNode& node) {
        if (node.data->IsFolder) {
            ++folders;
            return;
        }
        ++files;
        size += node.data->Size;
        if (node.data->Duration > 0)
            duration += node.data->Duration;
    });
    const DurationParts parts = SplitDuration(duration);
    SetPlainText(m_files, QString::number(files));
    SetPlainText(m_folders, QString::number(folders));
    SetPlainText(m_size, FormatSize(kUnitAuto, 2, size));
    SetPlainText(m_duration, parts.minutes + u':' + parts.seconds + u':' + parts.milliseconds);
}

bool TFormDrop::DropUrls(const QList<QUrl>& urls)
{
    const QStringList paths = DroppedPathsToAdd(urls);
    if (paths.isEmpty())
        return false;
    {
        BusyCursor busy;
        m_services.Compilation().AddPaths(paths);
    }
    RefreshTotals();
    return true;
}

void TFormDrop::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    RefreshTotals();
    raise();
}

void TFormDrop::closeEvent(QCloseEvent* event)
{
    SettingsRecord& s = m_services.Settings();
    s.DropWindowTop = y();
    s.DropWindowLeft = x();
    QWidget::closeEvent(event);
    m_services.ShowMain();
    emit closed();
}

void TFormDrop::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && windowHandle())
        windowHandle()->startSystemMove();
    QWidget::mousePressEvent(event);
}

void TFormDrop::contextMenuEvent(QContextMenuEvent* event)
{
    m_menu->popup(event->globalPos());
}

void TFormDrop::dragEnterEvent(QDragEnterEvent* event)
{
    if (!LocalPaths(event->mimeData()->urls()).isEmpty())
        event->acceptProposedAction();
}

void TFormDrop::dragMoveEvent(QDragMoveEvent* event)
{
    if (!LocalPaths(event->mimeData()->urls()).isEmpty())
        event->acceptProposedAction();
}

void TFormDrop::dropEvent(QDropEvent* event)
{
    if (DropUrls(event->mimeData()->urls()))
        event->acceptProposedAction();
}

TFormDrop* OpenDropWindow(IMainWindowServices& services, QAction* burnData, QAction* burnAudio)
{
    QPointer<TFormDrop>& open = OpenWindow();
    if (!open)
        open = new TFormDrop(services, burnData, burnAudio);
    QList<QRect> screens;
    if (QScreen* primary = QGuiApplication::primaryScreen())
        screens << primary->geometry();
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen())
            screens << screen->geometry();
    SettingsRecord& s = services.Settings();
    const DropPlacement place =
        PlaceDropWindow(QPoint(s.DropWindowLeft, s.DropWindowTop), open->sizeHint(), screens);
    if (place.store) {
        s.DropWindowLeft = place.position.x();
        s.DropWindowTop = place.position.y();
    }
    open->move(place.position);
    open->setWindowOpacity(std::clamp(s.DropWindowAlpha, 0, 255) / 255.0);
    open->show();
    open->raise();
    services.HideMain();
    return open;
}

} // namespace quillmere
