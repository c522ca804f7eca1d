#include "TrayIcon.h"

#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>

namespace quillmere {

QImage RenderTrayNumber(int number, const QColor& color)
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(number));
    painter.end();
    return image;
}

TrayController::TrayController(const QIcon& programIcon, QMenu* menu, QObject* parent)
    : QObject(parent), m_programIcon(programIcon), m_menu(menu)
{
    m_image = programIcon.pixmap(16, 16).toImage();
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_tray = new QSystemTrayIcon(programIcon, this);
    // Tray hosts of the StatusNotifier kind show the context menu themselves; others report a
    // click, on which the menu opens at the cursor.
    m_tray->setContextMenu(menu);
    connect(m_tray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::DoubleClick) {
                    emit doubleClicked();
                } else if (reason == QSystemTrayIcon::Trigger) {
                    emit clicked();
                    m_menu->popup(QCursor::pos());
                }
            });
    m_tray->show();
}

void TrayController::SetTrayNumber(int number, const QColor& color)
{
    m_number = number;
    if (number == -1)
        m_image = m_programIcon.pixmap(16, 16).toImage();
    else if (number == -2)
        m_image = QImage();
    else
        m_image = RenderTrayNumber(number, color);
    if (!m_tray)
        return;
    if (number == -2) {
        m_tray->hide();
        return;
    }
    m_tray->setIcon(number == -1 ? m_programIcon : QIcon(QPixmap::fromImage(m_image)));
    m_tray->show();
}

void TrayController::SetTip(const QString& text)
{
    m_tip = text;
    if (m_tray)
        m_tray->setToolTip(text);
}

} // namespace quillmere
