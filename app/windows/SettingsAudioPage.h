#pragma once
// Settings page 5: how audio CDs are written (underrun protection, OPC, cache, write method,
// the temporary wave folder, the pause between tracks, loudness normalisation).

#include "SettingsPage.h"
#include "common/Result.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace quillmere {

class CacheSizeBar;
class DriveLabels;

class SettingsAudioPage : public SettingsPage
{
    Q_OBJECT
public:
    SettingsAudioPage(IMainWindowServices& services, QWidget* parent);

    void Load(const SettingsRecord& settings) override;
    // Refuses a wave folder that cannot be used: says why and keeps the previous one.
    bool Store(SettingsRecord& settings) override;
    void ApplyCaptions() override;
    void SetDrive(const QString& name, const QString& letter);

    // A folder that exists or can be created, and that the program can write to.
    static Status CheckWavFolder(const QString& folder);

    QPushButton* SelectWavFolderButton() const { return m_wavSelect; }

private:
    void SelectWavFolder();

    DriveLabels* m_drive;
    QCheckBox* m_underrun;
    QCheckBox* m_opc;
    CacheSizeBar* m_cache;
    QGroupBox* m_writeMethod;
    QRadioButton* m_discAtOnce;
    QRadioButton* m_trackAtOnce;
    QLabel* m_wavCaption;
    QLineEdit* m_wavPath;
    QPushButton* m_wavSelect;
    QLabel* m_pauseCaption;
    QSpinBox* m_pause;
    QGroupBox* m_normalize;
    QRadioButton* m_normalizeOff;
    QRadioButton* m_normalizeAlbum;
    QRadioButton* m_normalizeTrack;
};

} // namespace quillmere
