#include "ColorComboBox.h"

#include "DisplayFormats.h"
#include "PrintPage.h"

#include <QColorDialog>
#include <QContextMenuEvent>
#include <QPixmap>

namespace quillmere {
namespace {

QIcon Swatch(const QColor& color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    return QIcon(pixmap);
}

} // namespace

ColorComboBox::ColorComboBox(QWidget* parent) : QComboBox(parent)
{
    for (Qt::GlobalColor c : {Qt::black, Qt::darkRed, Qt::darkGreen, Qt::darkYellow, Qt::darkBlue,
                              Qt::darkMagenta, Qt::darkCyan, Qt::gray, Qt::darkGray, Qt::red,
                              Qt::green, Qt::yellow, Qt::blue, Qt::magenta, Qt::cyan, Qt::white})
        SetStored(StoredFromColor(QColor(c)));
    setCurrentIndex(0);
    connect(this, &QComboBox::currentIndexChanged, this, [this] { emit colorChanged(Stored()); });
}

int ColorComboBox::Stored() const
{
    return currentData().toInt();
}

void ColorComboBox::SetStored(int stored)
{
    int index = findData(stored);
    if (index < 0) {
        addItem(Swatch(ColorFromStored(stored)), u'#' + ColorToHtml(stored), stored);
        index = count() - 1;
    }
    setCurrentIndex(index);
}

void ColorComboBox::contextMenuEvent(QContextMenuEvent* event)
{
    const QColor picked = QColorDialog::getColor(ColorFromStored(Stored()), this);
    if (picked.isValid())
        SetStored(StoredFromColor(picked));
    event->accept();
}

} // namespace quillmere
