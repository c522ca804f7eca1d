#include "SettingsDataPage.h"

#include "CacheSizeBar.h"
#include "DriveLabels.h"
#include "MainWindowServices.h"
#include "PlainText.h"
#include "core/Languages.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

namespace quillmere {

namespace {

QCheckBox* NewBox(const char* name, QWidget* parent)
{
    auto* box = new QCheckBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

} // namespace

SettingsDataPage::SettingsDataPage(IMainWindowServices& services, QWidget* parent)
    : SettingsPage(3, services, parent)
{
    setObjectName(QStringLiteral("PanelCDDVDSettings"));
    m_drive = new DriveLabels(QStringLiteral("LabelData"), this);
    m_underrun = NewBox("CheckBoxDriveUnderrunProtection", this);
    m_joliet = NewBox("CheckBoxDriveJoliet", this);
    m_iso1999 = NewBox("CheckBoxDriveISO9660v1999FS", this);
    m_udf = NewBox("CheckBoxDriveUDFBridge", this);
    m_rockRidge = NewBox("CheckBoxDriveRockRidge", this);
    m_rationalRock = NewBox("CheckBoxDriveRationalRock", this);
    m_keepLinks = NewBox("CheckBoxDriveKeepLinks", this);
    // Rational Rock and kept links are forms of Rock Ridge: without it they have no meaning.
    for (QCheckBox* box : {m_rationalRock, m_keepLinks})
        connect(m_rockRidge, &QCheckBox::toggled, box, &QWidget::setEnabled);
    m_cache = new CacheSizeBar(QStringLiteral("CoolTrackBarDriveCacheSize"), this);
    m_verify = NewBox("CheckBoxDriveTestWrite", this);
    m_eject = NewBox("CheckBoxDriveEjectAfterWrite", this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_drive);
    layout->addSpacing(8);
    for (QWidget* widget : {static_cast<QWidget*>(m_underrun), static_cast<QWidget*>(m_joliet),
                            static_cast<QWidget*>(m_iso1999), static_cast<QWidget*>(m_udf),
                            static_cast<QWidget*>(m_rockRidge),
                            static_cast<QWidget*>(m_rationalRock),
                            static_cast<QWidget*>(m_keepLinks),
                            static_cast<QWidget*>(m_cache), static_cast<QWidget*>(m_verify),
                            static_cast<QWidget*>(m_eject)})
        layout->addWidget(widget);
    layout->addStretch(1);
    ApplyCaptions();
}

void SettingsDataPage::Load(const SettingsRecord& settings)
{
    m_underrun->setChecked(settings.DataUnderrunProtection);
    m_joliet->setChecked(settings.DataJoliet);
    m_iso1999->setChecked(settings.DataISO9660v1999);
    m_udf->setChecked(settings.DataUDFBridge);
    m_rockRidge->setChecked(settings.DataRockRidge);
    m_rationalRock->setChecked(settings.DataRationalRock);
    m_keepLinks->setChecked(settings.DataKeepLinks);
    m_rationalRock->setEnabled(settings.DataRockRidge);
    m_keepLinks->setEnabled(settings.DataRockRidge);
    m_cache->SetStoredValue(settings.DataCacheSizeMB);
    m_verify->setChecked(settings.VerifyAfterBurn);
    m_eject->setChecked(settings.EjectAfterDataBurn);
}

bool SettingsDataPage::Store(SettingsRecord& settings)
{
    settings.DataUnderrunProtection = m_underrun->isChecked();
    settings.DataJoliet = m_joliet->isChecked();
    settings.DataISO9660v1999 = m_iso1999->isChecked();
    settings.DataUDFBridge = m_udf->isChecked();
    settings.DataRockRidge = m_rockRidge->isChecked();
    settings.DataRationalRock = m_rationalRock->isChecked();
    settings.DataKeepLinks = m_keepLinks->isChecked();
    settings.DataCacheSizeMB = m_cache->Value();
    settings.VerifyAfterBurn = m_verify->isChecked();
    settings.EjectAfterDataBurn = m_eject->isChecked();
    return true;
}

void SettingsDataPage::ApplyCaptions()
{
    const Languages& texts = Texts();
    m_drive->SetCaptions(texts.GetLangText(3, 54), texts.GetLangText(3, 55));
    SetCaption(m_underrun, texts.GetLangText(3, 34));
    SetCaption(m_joliet, texts.GetLangText(3, 35));
    SetCaption(m_iso1999, texts.GetLangText(3, 109));
    SetCaption(m_udf, texts.GetLangText(3, 110));
    SetCaption(m_rockRidge, texts.GetLangText(3, 123));
    SetCaption(m_rationalRock, texts.GetLangText(3, 124));
    SetCaption(m_keepLinks, texts.GetLangText(3, 125));
    m_cache->SetCaption(texts.GetLangText(3, 42));
    SetCaption(m_verify, texts.GetLangText(3, 38));
    SetCaption(m_eject, texts.GetLangText(3, 39));
}

void SettingsDataPage::SetDrive(const QString& name, const QString& letter)
{
    m_drive->SetDrive(name, letter);
}

} // namespace quillmere
