#include "CacheSizeBar.h"

#include "PlainText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>

namespace quillmere {

CacheSizeBar::CacheSizeBar(const QString& barName, QWidget* parent) : QWidget(parent)
{
    m_caption = NewPlainLabel(QString(), this);
    m_bar = new QSlider(Qt::Horizontal, this);
    m_bar->setObjectName(barName);
    m_bar->setRange(kMinimum, kMaximum);
    m_bar->setTickPosition(QSlider::TicksBelow);
    m_bar->setTickInterval(10);
    m_bar->setPageStep(8);
    m_value = NewPlainLabel(QString(), this);
    m_value->setObjectName(barName + QStringLiteral("Value"));
    m_value->setMinimumWidth(m_value->fontMetrics().horizontalAdvance(QStringLiteral("128 MByte")));
    m_caption->setBuddy(m_bar);

    auto* row = new QHBoxLayout;
    row->addWidget(m_bar, 1);
    row->addWidget(m_value);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_caption);
    layout->addLayout(row);

    connect(m_bar, &QSlider::valueChanged, this, &CacheSizeBar::ShowValue);
    ShowValue(m_bar->value());
}

void CacheSizeBar::SetCaption(const QString& caption)
{
    SetPlainText(m_caption, caption);
    m_bar->setAccessibleName(caption);
}

void CacheSizeBar::SetStoredValue(int megabytes)
{
    m_bar->setValue(std::clamp(megabytes, kSmallestStored, kMaximum));
    ShowValue(m_bar->value());
}

int CacheSizeBar::Value() const
{
    return m_bar->value();
}

void CacheSizeBar::ShowValue(int megabytes)
{
    const QString text = QString::number(megabytes) + QStringLiteral(" MByte");
    SetPlainText(m_value, text);
    m_bar->setAccessibleDescription(text);
}

} // namespace quillmere
