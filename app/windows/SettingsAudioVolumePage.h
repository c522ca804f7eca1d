#pragma once
// Settings page 6: the audio CD's title template and increment, and the CD-Text fields.

#include "SettingsPage.h"

class QLabel;
class QLineEdit;
class QTabWidget;

namespace quillmere {

class VolumeNameFields;

class SettingsAudioVolumePage : public SettingsPage
{
    Q_OBJECT
public:
    SettingsAudioVolumePage(IMainWindowServices& services, QWidget* parent);

    void Load(const SettingsRecord& settings) override;
    bool Store(SettingsRecord& settings) override;
    void ApplyCaptions() override;

private:
    QTabWidget* m_tabs;
    VolumeNameFields* m_fields;
    QLabel* m_songWriterCaption;
    QLineEdit* m_songWriter;
    QLabel* m_performerCaption;
    QLineEdit* m_performer;
    QLabel* m_catalogCaption;
    QLineEdit* m_catalog;
};

} // namespace quillmere
