#include "VolumeNameFields.h"

#include "PlainText.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <algorithm>

namespace quillmere {

VolumeNameFields::VolumeNameFields(const QString& editName, const QString& incrementName,
                                   QWidget* parent)
    : QWidget(parent)
{
    m_nameCaption = NewPlainLabel(QString(), this);
    m_name = new QLineEdit(this);
    m_name->setObjectName(editName);
    m_nameCaption->setBuddy(m_name);
    m_incrementCaption = NewPlainLabel(QString(), this);
    m_increment = new QSpinBox(this);
    m_increment->setObjectName(incrementName);
    m_increment->setRange(1, kLargestIncrement);
    m_incrementCaption->setBuddy(m_increment);
    m_tagsCaption = NewPlainLabel(QString(), this);
    m_tags = new QPlainTextEdit(this);
    m_tags->setObjectName(editName + QStringLiteral("Tags"));
    m_tags->setReadOnly(true);
    m_tagsCaption->setBuddy(m_tags);

    auto* layout = new QGridLayout(this);
    layout->addWidget(m_nameCaption, 0, 0);
    layout->addWidget(m_name, 0, 1);
    layout->addWidget(m_incrementCaption, 1, 0);
    layout->addWidget(m_increment, 1, 1, Qt::AlignLeft);
    layout->addWidget(m_tagsCaption, 2, 0, 1, 2);
    layout->addWidget(m_tags, 3, 0, 1, 2);
    layout->setColumnStretch(1, 1);
    layout->setRowStretch(3, 1);
}

void VolumeNameFields::SetCaptions(const QString& name, const QString& increment,
                                   const QString& tagsCaption, const QString& tags)
{
    SetPlainText(m_nameCaption, name);
    m_name->setAccessibleName(name);
    SetPlainText(m_incrementCaption, increment);
    m_increment->setAccessibleName(increment);
    SetPlainText(m_tagsCaption, tagsCaption);
    m_tags->setAccessibleName(tagsCaption);
    m_tags->setPlainText(tags);
}

void VolumeNameFields::SetValues(const QString& name, int increment)
{
    m_name->setText(name);
    m_increment->setValue(std::clamp(increment, 1, kLargestIncrement));
}

QString VolumeNameFields::Name() const
{
    return m_name->text();
}

int VolumeNameFields::Increment() const
{
    return m_increment->value();
}

} // namespace quillmere
