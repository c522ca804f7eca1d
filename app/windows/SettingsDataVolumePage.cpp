#include "SettingsDataVolumePage.h"

#include "MainWindowServices.h"
#include "VolumeNameFields.h"
#include "core/Languages.h"

#include <QTabWidget>
#include <QVBoxLayout>

namespace quillmere {

SettingsDataVolumePage::SettingsDataVolumePage(IMainWindowServices& services, QWidget* parent)
    : SettingsPage(4, services, parent)
{
    setObjectName(QStringLiteral("PanelVolumeName"));
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("PageControlVolumeName"));
    m_fields = new VolumeNameFields(QStringLiteral("EditVolumeName"),
                                    QStringLiteral("SpinEditVolumeIncrement"), m_tabs);
    m_tabs->addTab(m_fields, QString());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabs);
    ApplyCaptions();
}

void SettingsDataVolumePage::Load(const SettingsRecord& settings)
{
    m_fields->SetValues(settings.DataVolumeNameTemplate, settings.DataVolumeIncrement);
    m_tabs->setCurrentIndex(0);
}

bool SettingsDataVolumePage::Store(SettingsRecord& settings)
{
    settings.DataVolumeNameTemplate = m_fields->Name();
    settings.DataVolumeIncrement = m_fields->Increment();
    return true;
}

void SettingsDataVolumePage::ApplyCaptions()
{
    const Languages& texts = Texts();
    m_tabs->setTabText(0, texts.GetLangText(3, 75));
    m_fields->SetCaptions(texts.GetLangText(3, 48), texts.GetLangText(3, 49),
                          texts.GetLangText(3, 50), texts.GetLangText(3, 51));
}

} // namespace quillmere
