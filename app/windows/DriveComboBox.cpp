#include "windows/DriveComboBox.h"

#include <QKeyEvent>

namespace quillmere {

TDriveComboBox::TDriveComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    setInsertPolicy(QComboBox::NoInsert);
}

void TDriveComboBox::showPopup()
{
    emit aboutToShowPopup();
    if (isEnabled())
        QComboBox::showPopup();
}

void TDriveComboBox::keyPressEvent(QKeyEvent* event)
{
    // A printable character would select the entry it starts; only navigation keys (and the
    // space bar, which opens the list) act.
    const QString text = event->text();
    if (!text.isEmpty() && text.at(0).isPrint() && text != QLatin1String(" ")) {
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

} // namespace quillmere
