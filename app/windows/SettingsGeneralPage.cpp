#include "SettingsGeneralPage.h"

#include "MainWindowServices.h"
#include "PlainText.h"
#include "UserDialogs.h"
#include "core/Languages.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>

namespace quillmere {

SettingsGeneralPage::SettingsGeneralPage(IMainWindowServices& services, QWidget* parent)
    : SettingsPage(1, services, parent)
{
    setObjectName(QStringLiteral("PanelGeneral"));
    m_autoPlay = new QCheckBox(this);
    m_autoPlay->setObjectName(QStringLiteral("CheckBoxAutoPlayCDDisable"));
    m_transparencyLabel = NewPlainLabel(QString(), this);
    m_transparency = new QSlider(Qt::Horizontal, this);
    m_transparency->setObjectName(QStringLiteral("TrackBarDropFormTransparentIntensity"));
    m_transparency->setRange(0, 230);
    m_transparency->setTickInterval(10);
    m_transparency->setSingleStep(10);
    m_transparency->setPageStep(10);
    m_transparency->setTickPosition(QSlider::TicksBelow);
    m_transparencyLabel->setBuddy(m_transparency);
    m_folderSize = new QCheckBox(this);
    m_folderSize->setObjectName(QStringLiteral("CheckBoxShowFolderSize"));
    m_aspiInternalFirst = new QCheckBox(this);
    m_aspiInternalFirst->setObjectName(QStringLiteral("CheckBoxInitializeASPI_InternalFirst"));
    m_aspiLibraryLabel = NewPlainLabel(QString(), this);
    m_aspiLibrary = new QLineEdit(this);
    m_aspiLibrary->setObjectName(QStringLiteral("EditAspiLibraryPath"));
    m_aspiLibraryLabel->setBuddy(m_aspiLibrary);
    m_autoUpdate = new QCheckBox(this);
    m_autoUpdate->setObjectName(QStringLiteral("CheckBoxAutoUpdateEnabled"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_autoPlay);
    layout->addSpacing(8);
    layout->addWidget(m_transparencyLabel);
    layout->addWidget(m_transparency);
    layout->addSpacing(8);
    layout->addWidget(m_folderSize);
    layout->addWidget(m_aspiInternalFirst);
    layout->addWidget(m_aspiLibraryLabel);
    layout->addWidget(m_aspiLibrary);
    layout->addWidget(m_autoUpdate);
    layout->addStretch(1);

    connect(m_aspiInternalFirst, &QCheckBox::clicked, this, &SettingsGeneralPage::AspiOrderClicked);
    ApplyCaptions();
}

int SettingsGeneralPage::BarFromOpacity(int opacity)
{
    return std::clamp(255 - opacity, 0, 230);
}

void SettingsGeneralPage::Load(const SettingsRecord& settings)
{
    m_autoPlay->setChecked(settings.InterceptAutoPlay);
    m_transparency->setValue(BarFromOpacity(settings.DropWindowAlpha));
    m_folderSize->setChecked(settings.ShowFolderSize);
    m_aspiInternalFirst->setChecked(settings.AspiInternalFirst);
    m_aspiLibrary->setText(settings.AspiLibraryPath);
    m_autoUpdate->setChecked(settings.AutoUpdate);
}

bool SettingsGeneralPage::Store(SettingsRecord& settings)
{
    settings.InterceptAutoPlay = m_autoPlay->isChecked();
    settings.DropWindowAlpha = OpacityFromBar(m_transparency->value());
    settings.ShowFolderSize = m_folderSize->isChecked();
    settings.AspiInternalFirst = m_aspiInternalFirst->isChecked();
    settings.AspiLibraryPath = m_aspiLibrary->text().trimmed();
    settings.AutoUpdate = m_autoUpdate->isChecked();
    return true;
}

void SettingsGeneralPage::ApplyCaptions()
{
    const Languages& texts = Texts();
    SetCaption(m_autoPlay, texts.GetLangText(3, 100));
    SetCaption(m_transparencyLabel, texts.GetLangText(3, 41));
    m_transparency->setAccessibleName(texts.GetLangText(3, 41));
    SetCaption(m_folderSize, texts.GetLangText(3, 74));
    SetCaption(m_aspiInternalFirst, texts.GetLangText(3, 105));
    SetCaption(m_aspiLibraryLabel, texts.GetLangText(3, 113));
    m_aspiLibrary->setAccessibleName(texts.GetLangText(3, 113));
    SetCaption(m_autoUpdate, texts.GetLangText(3, 108));
}

void SettingsGeneralPage::AspiOrderClicked()
{
    // The drive layer is chosen at start-up only.
    if (isVisible())
        Services().Dialogs().ShowMessage(window(), MessageKind::Information,
                                         Texts().GetLangText(3, 105), Texts().GetLangText(3, 106));
}

} // namespace quillmere
