#pragma once
// The fly window: a small always-on-top drop target that stands in for the main window (hidden
// meanwhile). Local files, folders and playlists dropped on it join the compilation; it shows
// the compilation's totals.

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QUrl>
#include <QWidget>

class QAction;
class QLabel;
class QMenu;

namespace quillmere {

class IMainWindowServices;

struct DropPlacement
{
    QPoint position;
    bool store = false; // the position was made up and is to be kept
};

// The stored position on its monitor, pulled back to 12 pixels inside the right and bottom
// edges; centred on the primary screen (the first) when the window lies on no monitor.
DropPlacement PlaceDropWindow(QPoint stored, QSize size, const QList<QRect>& screens);

// What a drop adds, in order: local files only; when every one is a playlist, their entries;
// otherwise the paths themselves, the second to the last first and the first last.
QStringList DroppedPathsToAdd(const QList<QUrl>& urls);

class TFormDrop : public QWidget
{
    Q_OBJECT
public:
    // The pop-up menu offers the two burn commands given.
    TFormDrop(IMainWindowServices& services, QAction* burnData, QAction* burnAudio, QWidget* parent = nullptr);

    void RefreshTotals();
    // Adds what the URLs name; true when something was added.
    bool DropUrls(const QList<QUrl>& urls);
    QMenu* PopupMenu() const { return m_menu; }

signals:
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    IMainWindowServices& m_services;
    QMenu* m_menu = nullptr;
    QLabel* m_files = nullptr;
    QLabel* m_folders = nullptr;
    QLabel* m_size = nullptr;
    QLabel* m_duration = nullptr;
};

// The fly-window command: reuses the open window or makes one, places it, shows it on top and
// hides the main window.
TFormDrop* OpenDropWindow(IMainWindowServices& services, QAction* burnData, QAction* burnAudio);

} // namespace quillmere
