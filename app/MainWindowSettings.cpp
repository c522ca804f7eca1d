// The main window's side of the settings: the actions that open the settings window, the
// first start's language, and taking changed settings that are not read at each job.

#include "FirstStartLanguage.h"
#include "windows/CommandPanel.h"
#include "windows/MainWindow.h"
#include "windows/SettingsWindow.h"

#include <QToolButton>

namespace quillmere {

TFormSettings* TFormMasterKVX::OpenSettings(int page)
{
    return OpenSettingsWindow(m_settingsWindow, *this, page,
                              {m_recorderDescription, m_recorderLetter});
}

void TFormMasterKVX::ConnectSettings()
{
    MainActions& a = *m_actions;
    connect(a.Get(ActionId::Settings), &QAction::triggered, this,
            [this] { OpenSettings(TFormSettings::kGeneralPage); });
    a.SetBuilt(ActionId::Settings, true);
    connect(a.Get(ActionId::Language), &QAction::triggered, this,
            [this] { OpenSettings(TFormSettings::kLanguagePage); });
    a.SetBuilt(ActionId::Language, true);
    connect(m_commandPanel->VolumeHelp(), &QToolButton::clicked, this,
            [this] { OpenSettings(TFormSettings::kDataVolumePage); });
    connect(&m_signals, &ServiceSignals::settingsChanged, this,
            &TFormMasterKVX::TakeChangedSettings);
}

void TFormMasterKVX::TakeChangedSettings()
{
    // A new wave folder serves the next conversion; the old one is kept until close, as a
    // running job may still write there and its files are deleted then.
    const std::filesystem::path wanted = m_settings.WavTempFolder.toStdString();
    if (m_wavFolder && !wanted.empty() &&
        wanted.lexically_normal() != m_wavFolder->Folder().lexically_normal()) {
        m_previousWavFolders.push_back(std::move(m_wavFolder));
        m_wavFolder = std::make_unique<conversion::WavTempFolder>(wanted);
    }
}

} // namespace quillmere
