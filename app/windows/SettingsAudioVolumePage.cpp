#include "SettingsAudioVolumePage.h"

#include "MainWindowServices.h"
#include "PlainText.h"
#include "VolumeNameFields.h"
#include "core/Languages.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

namespace quillmere {

namespace {

QLineEdit* NewEdit(const char* name, QLabel* caption, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    caption->setBuddy(edit);
    return edit;
}

} // namespace

SettingsAudioVolumePage::SettingsAudioVolumePage(IMainWindowServices& services, QWidget* parent)
    : SettingsPage(6, services, parent)
{
    setObjectName(QStringLiteral("PanelAudioVolumeName"));
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("PageControlAudioVolumeName"));
    m_fields = new VolumeNameFields(QStringLiteral("EditAudioVolumeName"),
                                    QStringLiteral("SpinEditAudioVolumeIncrement"), m_tabs);
    m_tabs->addTab(m_fields, QString());

    auto* info = new QWidget(m_tabs);
    m_songWriterCaption = NewPlainLabel(QString(), info);
    m_songWriter = NewEdit("EditAudioVolumeNameCDSongWriter", m_songWriterCaption, info);
    m_performerCaption = NewPlainLabel(QString(), info);
    m_performer = NewEdit("EditAudioVolumeNameCDPerformer", m_performerCaption, info);
    m_catalogCaption = NewPlainLabel(QString(), info);
    m_catalog = NewEdit("EditAudioVolumeNameCDCatalog", m_catalogCaption, info);
    auto* form = new QFormLayout(info);
    form->addRow(m_songWriterCaption, m_songWriter);
    form->addRow(m_performerCaption, m_performer);
    form->addRow(m_catalogCaption, m_catalog);
    m_tabs->addTab(info, QString());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabs);
    ApplyCaptions();
}

void SettingsAudioVolumePage::Load(const SettingsRecord& settings)
{
    m_fields->SetValues(settings.AudioTitleTemplate, settings.AudioVolumeIncrement);
    m_songWriter->setText(settings.CDTextSongWriter);
    m_performer->setText(settings.CDTextPerformer);
    m_catalog->setText(settings.CDTextCatalog);
    m_tabs->setCurrentIndex(0);
}

bool SettingsAudioVolumePage::Store(SettingsRecord& settings)
{
    settings.AudioTitleTemplate = m_fields->Name();
    settings.AudioVolumeIncrement = m_fields->Increment();
    settings.CDTextSongWriter = m_songWriter->text();
    settings.CDTextPerformer = m_performer->text();
    settings.CDTextCatalog = m_catalog->text();
    return true;
}

void SettingsAudioVolumePage::ApplyCaptions()
{
    const Languages& texts = Texts();
    m_tabs->setTabText(0, texts.GetLangText(3, 84));
    m_tabs->setTabText(1, texts.GetLangText(3, 85));
    m_fields->SetCaptions(texts.GetLangText(3, 86), texts.GetLangText(3, 87),
                          texts.GetLangText(3, 88), texts.GetLangText(3, 89));
    SetCaption(m_songWriterCaption, texts.GetLangText(3, 90));
    m_songWriter->setAccessibleName(texts.GetLangText(3, 90));
    SetCaption(m_performerCaption, texts.GetLangText(3, 91));
    m_performer->setAccessibleName(texts.GetLangText(3, 91));
    SetCaption(m_catalogCaption, texts.GetLangText(3, 92));
    m_catalog->setAccessibleName(texts.GetLangText(3, 92));
}

} // namespace quillmere
