#pragma once
// Settings page 4: the data disc's volume name template and its increment.

#include "SettingsPage.h"

class QTabWidget;

namespace quillmere {

class VolumeNameFields;

class SettingsDataVolumePage : public SettingsPage
{
    Q_OBJECT
public:
    SettingsDataVolumePage(IMainWindowServices& services, QWidget* parent);

    void Load(const SettingsRecord& settings) override;
    bool Store(SettingsRecord& settings) override;
    void ApplyCaptions() override;

private:
    QTabWidget* m_tabs;
    VolumeNameFields* m_fields;
};

} // namespace quillmere
