#include "DriveLabels.h"

#include "PlainText.h"

#include <QGridLayout>
#include <QLabel>

namespace quillmere {

namespace {

QLabel* NewBoldLabel(const QString& objectName, QWidget* parent)
{
    QLabel* label = NewPlainLabel(QString(), parent);
    label->setObjectName(objectName);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

} // namespace

DriveLabels::DriveLabels(const QString& prefix, QWidget* parent) : QWidget(parent)
{
    m_driveCaption = NewPlainLabel(QString(), this);
    m_drive = NewBoldLabel(prefix + QStringLiteral("Device"), this);
    m_letterCaption = NewPlainLabel(QString(), this);
    m_letter = NewBoldLabel(prefix + QStringLiteral("Letter"), this);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_driveCaption, 0, 0);
    layout->addWidget(m_drive, 0, 1);
    layout->addWidget(m_letterCaption, 1, 0);
    layout->addWidget(m_letter, 1, 1);
    layout->setColumnStretch(1, 1);
}

void DriveLabels::SetCaptions(const QString& drive, const QString& letter)
{
    SetPlainText(m_driveCaption, drive);
    SetPlainText(m_letterCaption, letter);
}

void DriveLabels::SetDrive(const QString& name, const QString& letter)
{
    SetPlainText(m_drive, name);
    m_drive->setAccessibleName(name);
    SetPlainText(m_letter, letter.isEmpty() ? QString() : letter + u':');
    m_letter->setAccessibleName(m_letter->text());
}

} // namespace quillmere
