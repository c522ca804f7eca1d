#pragma once
// The tray icon: the program's icon, no icon, or a number (a job's percentage) drawn on a
// 16 x 16 icon; its tip is the status text. Without a tray (offscreen, desktops without a tray
// host) the state is still kept, and the status bar shows the text.

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QObject>
#include <QString>

class QMenu;
class QSystemTrayIcon;

namespace quillmere {

// n in the colour on a 16 x 16 icon; the pixels outside the digits are transparent.
QImage RenderTrayNumber(int number, const QColor& color);

class TrayController : public QObject
{
    Q_OBJECT
public:
    TrayController(const QIcon& programIcon, QMenu* menu, QObject* parent);

    // -1 the program's icon, -2 no icon, otherwise the number.
    void SetTrayNumber(int number, const QColor& color);
    void SetTip(const QString& text);

    int Number() const { return m_number; }
    // The icon shown (null when none).
    QImage CurrentImage() const { return m_image; }
    bool Visible() const { return m_number != -2; }
    QString Tip() const { return m_tip; }
    QSystemTrayIcon* Icon() const { return m_tray; }

signals:
    void clicked();       // opens the menu at the cursor
    void doubleClicked(); // restores the program

private:
    QIcon m_programIcon;
    QMenu* m_menu;
    QSystemTrayIcon* m_tray = nullptr;
    int m_number = -1;
    QImage m_image;
    QString m_tip;
};

} // namespace quillmere
