#include "CommandPanel.h"

#include "core/Languages.h"
#include "windows/DriveComboBox.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillmere {

CommandPanel::CommandPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PanelCommand"));
    m_volumeLabel = new QLabel(this);
    m_volumeName = new QLineEdit(this);
    m_volumeName->setObjectName(QStringLiteral("EditVolumeName"));
    m_volumeName->setMaxLength(32);
    m_volumeName->setMinimumWidth(100);
    m_volumeLabel->setBuddy(m_volumeName);
    m_volumeHelp = new QToolButton(this);
    m_volumeHelp->setObjectName(QStringLiteral("ButtonVolumeHelp"));
    m_volumeHelp->setIcon(style()->standardIcon(QStyle::SP_MessageBoxQuestion));
    m_volumeHelp->setAutoRaise(true);
    m_closeDisc = new QCheckBox(this);
    m_closeDisc->setObjectName(QStringLiteral("CheckBoxCommandCloseDisc"));
    m_quickErase = new QCheckBox(this);
    m_quickErase->setObjectName(QStringLiteral("CheckBoxCommandQuickErase"));
    m_driveLabel = new QLabel(this);
    m_driveBox = new TDriveComboBox(this);
    m_driveBox->setObjectName(QStringLiteral("ComboBoxDriveName"));
    m_driveBox->setMinimumWidth(120);
    m_driveBox->setMinimumContentsLength(12);
    m_driveBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_driveLabel->setBuddy(m_driveBox);
    m_speedLabel = new QLabel(this);
    m_speedBox = new TDriveComboBox(this);
    m_speedBox->setObjectName(QStringLiteral("ComboBoxSpeed"));
    m_speedBox->setMinimumWidth(80);
    m_speedLabel->setBuddy(m_speedBox);

    // Two rows, so that the longer captions of some languages fit the smallest window.
    auto* disc = new QHBoxLayout;
    disc->addWidget(m_volumeLabel);
    disc->addWidget(m_volumeName, 2);
    disc->addWidget(m_volumeHelp);
    disc->addSpacing(8);
    disc->addWidget(m_closeDisc);
    disc->addWidget(m_quickErase);
    auto* drive = new QHBoxLayout;
    drive->addWidget(m_driveLabel);
    drive->addWidget(m_driveBox, 1);
    drive->addSpacing(8);
    drive->addWidget(m_speedLabel);
    drive->addWidget(m_speedBox);
    disc->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(4);
    layout->addLayout(disc);
    layout->addLayout(drive);
}

void CommandPanel::ApplyCaptions(const Languages& languages)
{
    m_volumeLabel->setText(languages.GetLangText(20, 1));
    m_volumeName->setAccessibleName(languages.GetLangText(20, 1));
    m_volumeHelp->setToolTip(languages.GetLangText(20, 6));
    m_volumeHelp->setAccessibleName(languages.GetLangText(20, 6));
    m_closeDisc->setText(languages.GetLangText(20, 3));
    m_closeDisc->setAccessibleName(languages.GetLangText(20, 3));
    m_quickErase->setText(languages.GetLangText(3, 46));
    m_quickErase->setAccessibleName(languages.GetLangText(3, 46));
    m_driveLabel->setText(languages.GetLangText(3, 31));
    m_driveBox->setAccessibleName(languages.GetLangText(3, 31));
    m_speedLabel->setText(languages.GetLangText(20, 2));
    m_speedBox->setAccessibleName(languages.GetLangText(20, 2));
}

} // namespace quillmere
