#pragma once
// Settings page 3: how data discs are written (underrun protection, file systems, cache,
// Rock Ridge, verification, eject).

#include "SettingsPage.h"

class QCheckBox;
class QLabel;

namespace quillmere {

class CacheSizeBar;
class DriveLabels;

class SettingsDataPage : public SettingsPage
{
    Q_OBJECT
public:
    SettingsDataPage(IMainWindowServices& services, QWidget* parent);

    void Load(const SettingsRecord& settings) override;
    bool Store(SettingsRecord& settings) override;
    void ApplyCaptions() override;
    // The selected drive's name and device name ("sr0").
    void SetDrive(const QString& name, const QString& letter);

private:
    DriveLabels* m_drive;
    QCheckBox* m_underrun;
    QCheckBox* m_joliet;
    QCheckBox* m_iso1999;
    QCheckBox* m_udf;
    QCheckBox* m_rockRidge;
    QCheckBox* m_rationalRock;
    QCheckBox* m_keepLinks;
    CacheSizeBar* m_cache;
    QCheckBox* m_verify;
    QCheckBox* m_eject;
};

} // namespace quillmere
