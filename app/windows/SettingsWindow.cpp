#include "SettingsWindow.h"

#include "LanguageFolder.h"
#include "MainWindowServices.h"
#include "SettingsAudioPage.h"
#include "SettingsAudioVolumePage.h"
#include "SettingsDataPage.h"
#include "SettingsDataVolumePage.h"
#include "SettingsGeneralPage.h"
#include "SettingsLanguagePage.h"
#include "SettingsWarningsPage.h"
#include "UserDialogs.h"
#include "core/Languages.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace quillmere {

namespace {

constexpr int kPageRole = Qt::UserRole;

} // namespace

TFormSettings::TFormSettings(IMainWindowServices& services, int startPage,
                             const SettingsDrive& drive, QWidget* parent)
    : QDialog(parent), m_services(services)
{
    setObjectName(QStringLiteral("FormSettings"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    // Modal to the main window only, so that the language editor beside it stays usable.
    setWindowModality(Qt::WindowModal);
    setFixedSize(692, 446);

    m_pageList = new QListWidget(this);
    m_pageList->setObjectName(QStringLiteral("ListViewMenu"));
    m_pageList->setIconSize(QSize(16, 16));
    m_pageList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pageList->setFixedWidth(132);
    m_pageList->setWordWrap(true);
    m_pageList->setSpacing(2);
    m_stack = new QStackedWidget(this);

    auto* general = new SettingsGeneralPage(services, m_stack);
    m_languagePage = new SettingsLanguagePage(services, m_stack);
    auto* data = new SettingsDataPage(services, m_stack);
    auto* dataVolume = new SettingsDataVolumePage(services, m_stack);
    m_audioPage = new SettingsAudioPage(services, m_stack);
    auto* audioVolume = new SettingsAudioVolumePage(services, m_stack);
    auto* warnings = new SettingsWarningsPage(services, m_stack);
    m_pages = {general, m_languagePage, data, dataVolume, m_audioPage, audioVolume, warnings};
    for (SettingsPage* page : m_pages) {
        m_stack->addWidget(page);
        auto* entry = new QListWidgetItem(m_pageList);
        entry->setData(kPageRole, page->Page());
    }
    data->SetDrive(drive.name, drive.letter);
    m_audioPage->SetDrive(drive.name, drive.letter);

    m_ok = new QPushButton(this);
    m_ok->setObjectName(QStringLiteral("ButtonOK"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("ButtonCancel"));
    m_apply = new QPushButton(this);
    m_apply->setObjectName(QStringLiteral("ButtonApply"));

    auto* body = new QHBoxLayout;
    body->addWidget(m_pageList);
    body->addWidget(m_stack, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_apply);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);

    connect(m_ok, &QPushButton::clicked, this, &TFormSettings::Ok);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_apply, &QPushButton::clicked, this, &TFormSettings::ApplySettings);
    connect(m_languagePage, &SettingsLanguagePage::LanguageChosen, this, &TFormSettings::Ok);
    connect(m_pageList, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (item)
            ShowSettingsPage(item->data(kPageRole).toInt());
    });
    connect(&services.Signals(), &ServiceSignals::languageChanged, this,
            &TFormSettings::ApplyCaptions);

    LoadPages();
    ApplyCaptions();
    if (startPage < 1 || startPage > kPageCount)
        startPage = kGeneralPage;
    m_pageList->setCurrentRow(startPage - 1);
    ShowSettingsPage(startPage);
}

void TFormSettings::LoadPages()
{
    for (SettingsPage* page : m_pages)
        page->Load(m_services.Settings());
}

QString TFormSettings::EntryCaption(int page) const
{
    const Languages& texts = m_services.Langs();
    switch (page) {
    case kGeneralPage:
        return texts.GetLangText(3, 1);
    case kLanguagePage:
        return texts.GetLangText(3, 2);
    case kDataPage:
        return texts.GetLangText(3, 3);
    case kDataVolumePage:
        return texts.GetLangText(3, 47);
    case kAudioPage:
        return texts.GetLangText(3, 52);
    case kAudioVolumePage:
        return texts.GetLangText(3, 53);
    default:
        return texts.GetLangText(3, 71);
    }
}

void TFormSettings::ApplyCaptions()
{
    const Languages& texts = m_services.Langs();
    for (int row = 0; row < m_pageList->count(); ++row) {
        QListWidgetItem* entry = m_pageList->item(row);
        entry->setText(EntryCaption(entry->data(kPageRole).toInt()));
    }
    m_pageList->setAccessibleName(texts.GetLangText(3, 0));
    for (SettingsPage* page : m_pages)
        page->ApplyCaptions();
    m_ok->setText(texts.GetLangText(3, 61));
    m_cancel->setText(texts.GetLangText(3, 62));
    m_apply->setText(texts.GetLangText(3, 63));
    for (QPushButton* button : {m_ok, m_cancel, m_apply})
        button->setAccessibleName(button->text());
    setWindowTitle(texts.GetLangText(3, 0) + QStringLiteral(" - ") + EntryCaption(CurrentPage()));
}

int TFormSettings::CurrentPage() const
{
    const auto* page = static_cast<const SettingsPage*>(m_stack->currentWidget());
    return page ? page->Page() : kGeneralPage;
}

SettingsPage* TFormSettings::Page(int page) const
{
    return page >= 1 && page <= kPageCount ? m_pages[size_t(page - 1)] : nullptr;
}

void TFormSettings::ShowSettingsPage(int page)
{
    SettingsPage* shown = Page(page);
    if (!shown)
        return;
    m_stack->setCurrentWidget(shown);
    if (m_pageList->currentRow() != page - 1)
        m_pageList->setCurrentRow(page - 1);
    setWindowTitle(m_services.Langs().GetLangText(3, 0) + QStringLiteral(" - ") +
                   EntryCaption(page));
}

bool TFormSettings::ApplySettings()
{
    m_languagePage->ApplyLanguage();
    SettingsRecord& settings = m_services.Settings();
    bool allTaken = true;
    for (SettingsPage* page : m_pages)
        allTaken = page->Store(settings) && allTaken;
    const Status saved = m_services.SaveConfig();
    if (!saved) {
        m_services.Dialogs().ShowMessage(
            this, MessageKind::Error, m_services.Langs().GetLangText(3, 0),
            m_services.Langs().GetLangTextWith(
                3, 121, {{QStringLiteral("<#error>"), ErrorMessage(saved.GetError())}}));
    }
    emit m_services.Signals().settingsChanged();
    return allTaken && saved.Ok();
}

void TFormSettings::Ok()
{
    ApplySettings();
    // The settings are in effect even when the file could not be written; the user was told.
    accept();
}

TFormSettings* OpenSettingsWindow(QPointer<TFormSettings>& window, IMainWindowServices& services,
                                  int page, const SettingsDrive& drive)
{
    if (window) {
        window->show();
        window->raise();
        window->activateWindow();
        return window;
    }
    window = new TFormSettings(services, page, drive, services.MainWidget());
    const QScreen* screen = services.MainWidget() && services.MainWidget()->screen()
                                ? services.MainWidget()->screen()
                                : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->geometry();
        window->move(area.left() + (area.width() - window->width()) / 2, area.top());
    }
    window->show();
    return window;
}

} // namespace quillmere
