#include "SettingsAudioPage.h"

#include "CacheSizeBar.h"
#include "DriveLabels.h"
#include "FormSelectFolder.h"
#include "MainWindowServices.h"
#include "PlainText.h"
#include "UserDialogs.h"
#include "core/Languages.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <unistd.h>

namespace quillmere {

namespace {

QString WithTrailingSlash(QString folder)
{
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

} // namespace

SettingsAudioPage::SettingsAudioPage(IMainWindowServices& services, QWidget* parent)
    : SettingsPage(5, services, parent)
{
    setObjectName(QStringLiteral("PanelAUDIOCDSettings"));
    m_drive = new DriveLabels(QStringLiteral("LabelAudio"), this);
    m_underrun = new QCheckBox(this);
    m_underrun->setObjectName(QStringLiteral("CheckBoxDriveUnderrunProtectionAUDIO"));
    m_opc = new QCheckBox(this);
    m_opc->setObjectName(QStringLiteral("CheckBoxDriveOPCAUDIO"));
    m_cache = new CacheSizeBar(QStringLiteral("CoolTrackBarDriveCacheSizeAUDIO"), this);
    m_writeMethod = new QGroupBox(this);
    m_writeMethod->setObjectName(QStringLiteral("RadioGroupDriveWriteMethodAUDIO"));
    m_discAtOnce = new QRadioButton(m_writeMethod);
    m_discAtOnce->setObjectName(QStringLiteral("RadioDiscAtOnce"));
    m_trackAtOnce = new QRadioButton(m_writeMethod);
    m_trackAtOnce->setObjectName(QStringLiteral("RadioTrackAtOnce"));
    auto* methods = new QHBoxLayout(m_writeMethod);
    methods->addWidget(m_discAtOnce);
    methods->addWidget(m_trackAtOnce);
    methods->addStretch(1);
    m_wavCaption = NewPlainLabel(QString(), this);
    m_wavPath = new QLineEdit(this);
    m_wavPath->setObjectName(QStringLiteral("EditWAVPath"));
    m_wavCaption->setBuddy(m_wavPath);
    m_wavSelect = new QPushButton(this);
    m_wavSelect->setObjectName(QStringLiteral("ButtonWAVPath"));
    m_pauseCaption = NewPlainLabel(QString(), this);
    m_pause = new QSpinBox(this);
    m_pause->setObjectName(QStringLiteral("SpinEditPauseBetweenAudioTracks"));
    m_pause->setRange(0, 9999);
    m_pause->setSingleStep(10);
    m_pauseCaption->setBuddy(m_pause);
    m_normalize = new QGroupBox(this);
    m_normalize->setObjectName(QStringLiteral("RadioGroupNormalizeAUDIO"));
    m_normalizeOff = new QRadioButton(m_normalize);
    m_normalizeOff->setObjectName(QStringLiteral("RadioNormalizeOff"));
    m_normalizeAlbum = new QRadioButton(m_normalize);
    m_normalizeAlbum->setObjectName(QStringLiteral("RadioNormalizeAlbum"));
    m_normalizeTrack = new QRadioButton(m_normalize);
    m_normalizeTrack->setObjectName(QStringLiteral("RadioNormalizeTrack"));
    auto* levels = new QHBoxLayout(m_normalize);
    levels->addWidget(m_normalizeOff);
    levels->addWidget(m_normalizeAlbum);
    levels->addWidget(m_normalizeTrack);
    levels->addStretch(1);

    auto* wav = new QHBoxLayout;
    wav->addWidget(m_wavPath, 1);
    wav->addWidget(m_wavSelect);
    auto* pause = new QHBoxLayout;
    pause->addWidget(m_pauseCaption);
    pause->addWidget(m_pause);
    pause->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_drive);
    layout->addSpacing(8);
    layout->addWidget(m_underrun);
    layout->addWidget(m_opc);
    layout->addWidget(m_cache);
    layout->addWidget(m_writeMethod);
    layout->addWidget(m_wavCaption);
    layout->addLayout(wav);
    layout->addLayout(pause);
    layout->addWidget(m_normalize);
    layout->addStretch(1);

    connect(m_wavSelect, &QPushButton::clicked, this, &SettingsAudioPage::SelectWavFolder);
    ApplyCaptions();
}

void SettingsAudioPage::Load(const SettingsRecord& settings)
{
    m_underrun->setChecked(settings.AudioUnderrunProtection);
    m_opc->setChecked(settings.AudioPerformOPC);
    m_cache->SetStoredValue(settings.AudioCacheSizeMB);
    // A stored method other than track-at-once reads as disc-at-once.
    (settings.AudioWriteMethod == 1 ? m_trackAtOnce : m_discAtOnce)->setChecked(true);
    m_wavPath->setText(settings.WavTempFolder);
    m_pause->setValue(std::clamp(settings.PauseBetweenTracksMs, 0, 9999));
    (settings.AudioNormalize == kAudioNormalizeAlbum   ? m_normalizeAlbum
     : settings.AudioNormalize == kAudioNormalizeTrack ? m_normalizeTrack
                                                       : m_normalizeOff)
        ->setChecked(true);
}

Status SettingsAudioPage::CheckWavFolder(const QString& folder)
{
    const std::filesystem::path path = folder.toStdString();
    std::error_code ec;
    if (!std::filesystem::is_directory(path, ec)) {
        if (std::filesystem::exists(path, ec))
            return MakeError(ErrorKind::InvalidInput, "not a folder");
        if (!std::filesystem::create_directories(path, ec) && ec)
            return MakeError(ErrorKind::Io, ec.message());
    }
    if (::access(path.c_str(), W_OK | X_OK) != 0)
        return MakeError(ErrorKind::Io, std::error_code(errno, std::generic_category()).message());
    return {};
}

bool SettingsAudioPage::Store(SettingsRecord& settings)
{
    settings.AudioUnderrunProtection = m_underrun->isChecked();
    settings.AudioPerformOPC = m_opc->isChecked();
    settings.AudioCacheSizeMB = m_cache->Value();
    settings.AudioWriteMethod = m_trackAtOnce->isChecked() ? 1 : 0;
    settings.PauseBetweenTracksMs = std::max(0, m_pause->value());
    settings.AudioNormalize = m_normalizeAlbum->isChecked()   ? kAudioNormalizeAlbum
                              : m_normalizeTrack->isChecked() ? kAudioNormalizeTrack
                                                              : kAudioNormalizeOff;

    const QString wanted = m_wavPath->text().trimmed();
    if (wanted.isEmpty()) {
        m_wavPath->setText(settings.WavTempFolder);
        return true;
    }
    const Status usable = CheckWavFolder(wanted);
    if (!usable) {
        Services().Dialogs().ShowMessage(
            window(), MessageKind::Error, Texts().GetLangText(3, 97),
            Texts().GetLangTextWith(
                3, 116,
                {{QStringLiteral("<#folder>"), wanted},
                 {QStringLiteral("<#error>"), QString::fromStdString(usable.GetError().message)}}));
        m_wavPath->setText(settings.WavTempFolder);
        return false;
    }
    settings.WavTempFolder = WithTrailingSlash(wanted);
    m_wavPath->setText(settings.WavTempFolder);
    return true;
}

void SettingsAudioPage::ApplyCaptions()
{
    const Languages& texts = Texts();
    m_drive->SetCaptions(texts.GetLangText(3, 56), texts.GetLangText(3, 57));
    SetCaption(m_underrun, texts.GetLangText(3, 64));
    SetCaption(m_opc, texts.GetLangText(3, 65));
    m_cache->SetCaption(texts.GetLangText(3, 68));
    m_writeMethod->setTitle(texts.GetLangText(3, 96));
    m_writeMethod->setAccessibleName(texts.GetLangText(3, 96));
    SetCaption(m_discAtOnce, texts.GetLangText(3, 111));
    SetCaption(m_trackAtOnce, texts.GetLangText(3, 112));
    SetCaption(m_wavCaption, texts.GetLangText(3, 97));
    m_wavPath->setAccessibleName(texts.GetLangText(3, 97));
    SetCaption(m_wavSelect, texts.GetLangText(3, 98), texts.GetLangText(3, 99));
    SetCaption(m_pauseCaption, texts.GetLangText(3, 101));
    m_pause->setAccessibleName(texts.GetLangText(3, 101));
    m_normalize->setTitle(texts.GetLangText(11, 180));
    m_normalize->setAccessibleName(texts.GetLangText(11, 180));
    SetCaption(m_normalizeOff, texts.GetLangText(11, 181), texts.GetLangText(11, 184));
    SetCaption(m_normalizeAlbum, texts.GetLangText(11, 182), texts.GetLangText(11, 185));
    SetCaption(m_normalizeTrack, texts.GetLangText(11, 183), texts.GetLangText(11, 186));
}

void SettingsAudioPage::SetDrive(const QString& name, const QString& letter)
{
    m_drive->SetDrive(name, letter);
}

void SettingsAudioPage::SelectWavFolder()
{
    // The picker starts at the value it is given and leaves "-1" when nothing was chosen.
    QString value = m_wavPath->text().trimmed();
    const QString chosen =
        TFormSelectFolder::Pick(Services(), value, window(), Texts().GetLangText(3, 99));
    if (chosen.isEmpty() || chosen == QLatin1String("-1") || !QDir(chosen).exists())
        return;
    m_wavPath->setText(WithTrailingSlash(chosen));
}

} // namespace quillmere
