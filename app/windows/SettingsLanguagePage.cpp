#include "SettingsLanguagePage.h"

#include "EditLanguageWindow.h"
#include "LanguageFolder.h"
#include "MainWindowServices.h"
#include "PlainText.h"
#include "UserDialogs.h"
#include "core/AppFolders.h"
#include "core/Languages.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillmere {

namespace {

QToolButton* NewToolButton(const char* name, QVBoxLayout* column, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(button);
    return button;
}

bool IsEnglish(const QString& name)
{
    return name == QLatin1String(kEnglishLanguage);
}

} // namespace

SettingsLanguagePage::SettingsLanguagePage(IMainWindowServices& services, QWidget* parent)
    : SettingsPage(2, services, parent)
{
    setObjectName(QStringLiteral("PanelLanguage"));
    // A column beside the list: every caption stays whole in every language.
    auto* buttons = new QVBoxLayout;
    m_new = NewToolButton("ToolButtonLanNew", buttons, this);
    m_delete = NewToolButton("ToolButtonLanDelete", buttons, this);
    m_modify = NewToolButton("ToolButtonLanModify", buttons, this);
    m_submit = NewToolButton("ToolButtonLanSubmit", buttons, this);
    m_check = NewToolButton("ToolButtonCheckDifferencesBetweenLanguages", buttons, this);
    buttons->addStretch(1);
    // The submission window comes with the mail sender.
    m_submit->setEnabled(false);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("ListBoxLanguages"));
    m_list->setSortingEnabled(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);

    connect(m_new, &QToolButton::clicked, this, &SettingsLanguagePage::NewLanguage);
    connect(m_delete, &QToolButton::clicked, this, &SettingsLanguagePage::DeleteLanguage);
    connect(m_modify, &QToolButton::clicked, this, &SettingsLanguagePage::ModifyLanguage);
    connect(m_check, &QToolButton::clicked, this, &SettingsLanguagePage::CheckDifferences);
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { emit LanguageChosen(); });
    ApplyCaptions();
}

TFormEditLanguage* SettingsLanguagePage::Editor() const
{
    return m_editor;
}

void SettingsLanguagePage::Load(const SettingsRecord&)
{
    FillLanguageList(Texts().CurrentLanguage());
}

void SettingsLanguagePage::ApplyCaptions()
{
    const Languages& texts = Texts();
    m_list->setToolTip(PlainToolTip(texts.GetLangText(3, 4)));
    m_list->setAccessibleName(texts.GetLangText(3, 2));
    m_list->setAccessibleDescription(texts.GetLangText(3, 4));
    SetCaption(m_new, texts.GetLangText(3, 5), texts.GetLangText(3, 6));
    SetCaption(m_delete, texts.GetLangText(3, 7), texts.GetLangText(3, 8));
    SetCaption(m_modify, texts.GetLangText(3, 9), texts.GetLangText(3, 10));
    SetCaption(m_submit, texts.GetLangText(3, 11), texts.GetLangText(3, 12));
    SetCaption(m_check, texts.GetLangText(3, 102), texts.GetLangText(3, 103));
}

void SettingsLanguagePage::FillLanguageList(const QString& select)
{
    m_list->clear();
    m_list->addItems(ListLanguageFiles(Services().Folders().languagesFolder));
    if (m_list->count() == 0)
        return;
    m_list->setCurrentRow(0);
    const auto matches = m_list->findItems(select.trimmed().toUpper(), Qt::MatchExactly);
    if (!matches.isEmpty())
        m_list->setCurrentItem(matches.front());
}

QString SettingsLanguagePage::SelectedLanguage() const
{
    const QListWidgetItem* item = m_list->currentItem();
    return item && item->isSelected() ? item->text().trimmed().toUpper() : QString();
}

bool SettingsLanguagePage::MakeCurrent(const QString& name)
{
    IMainWindowServices& services = Services();
    const QString before = services.Langs().CurrentLanguage();
    const Languages::ChangeOutcome outcome = services.Langs().ChangeLanguage(
        name, false, services.Folders().languagesFolder, services.Settings().Language, {});
    if (!outcome.status)
        ShowError(Texts().GetLangText(3, 2),
                  Texts().GetLangTextWith(
                      3, 118,
                      {{QStringLiteral("<#name>"), name},
                       {QStringLiteral("<#error>"), ErrorMessage(outcome.status.GetError())}}));
    // Also when the name stays: the file may have been edited since it was loaded.
    if (outcome.languageSet)
        services.Retranslate();
    return services.Langs().CurrentLanguage() != before;
}

bool SettingsLanguagePage::ApplyLanguage()
{
    QString name = SelectedLanguage();
    if (name.isEmpty() && m_list->count() > 0)
        name = m_list->item(0)->text().toUpper();
    // With no language file at all the current language stays.
    if (name.isEmpty())
        return false;
    // Re-reading the current language takes edits made in the editor.
    return MakeCurrent(name);
}

void SettingsLanguagePage::ShowError(const QString& title, const QString& text)
{
    Services().Dialogs().ShowMessage(window(), MessageKind::Error, title, text);
}

void SettingsLanguagePage::NewLanguage()
{
    IMainWindowServices& services = Services();
    const Languages& texts = Texts();
    const QString title = texts.GetLangText(3, 16);
    QString entered;
    if (!services.Dialogs().InputText(window(), title, texts.GetLangText(3, 17), entered))
        return;
    const QString name = entered.trimmed().toUpper();
    if (name.isEmpty() || IsEnglish(name))
        return;
    if (!IsSafeLanguageName(name)) {
        ShowError(title, texts.GetLangTextWith(3, 114, {{QStringLiteral("<#name>"), name}}));
        return;
    }
    const std::filesystem::path folder = services.Folders().languagesFolder;
    if (LanguageFileExists(folder, name) &&
        services.Dialogs().ShowMessage(window(), MessageKind::Question, title,
                                       texts.GetLangText(3, 18) + name) != Answer::Yes)
        return;
    const Status written = WriteLanguageFile(folder, name, services.Langs().English().ToText());
    if (!written) {
        ShowError(title, texts.GetLangTextWith(
                             3, 117,
                             {{QStringLiteral("<#name>"), name},
                              {QStringLiteral("<#error>"), ErrorMessage(written.GetError())}}));
        return;
    }
    FillLanguageList(name);
    MakeCurrent(name);
    OpenEditor(name);
}

void SettingsLanguagePage::DeleteLanguage()
{
    const QString name = SelectedLanguage();
    if (name.isEmpty() || IsEnglish(name))
        return;
    IMainWindowServices& services = Services();
    const Languages& texts = Texts();
    const QString title = texts.GetLangText(3, 7);
    // The configuration would name a file that is gone.
    if (name == texts.CurrentLanguage() || name == services.Settings().Language.toUpper()) {
        ShowError(title, texts.GetLangText(3, 115));
        return;
    }
    if (services.Dialogs().ShowMessage(window(), MessageKind::Question, title,
                                       texts.GetLangText(3, 15) + name) != Answer::Yes)
        return;
    const Status deleted = DeleteLanguageFile(services.Folders().languagesFolder, name);
    if (!deleted)
        ShowError(title, texts.GetLangTextWith(
                             3, 119,
                             {{QStringLiteral("<#name>"), name},
                              {QStringLiteral("<#error>"), ErrorMessage(deleted.GetError())}}));
    FillLanguageList(texts.CurrentLanguage());
}

void SettingsLanguagePage::ModifyLanguage()
{
    const QString name = SelectedLanguage();
    if (!name.isEmpty())
        OpenEditor(name);
}

void SettingsLanguagePage::OpenEditor(const QString& name)
{
    auto loaded = ReadLanguageFile(Services().Folders().languagesFolder, name);
    if (!loaded) {
        ShowError(Texts().GetLangText(3, 9),
                  Texts().GetLangTextWith(
                      3, 118,
                      {{QStringLiteral("<#name>"), name},
                       {QStringLiteral("<#error>"), ErrorMessage(loaded.GetError())}}));
        return;
    }
    m_editor = new TFormEditLanguage(Services(), name, loaded->Lines());
    m_editor->show();
}

void SettingsLanguagePage::CheckDifferences()
{
    const QString name = SelectedLanguage();
    IMainWindowServices& services = Services();
    const std::filesystem::path folder = services.Folders().languagesFolder;
    if (name.isEmpty() || IsEnglish(name) || !LanguageFileExists(folder, name))
        return;
    const Languages& texts = Texts();
    const QString title = texts.GetLangText(3, 102);
    auto report = WriteDifferencesReport(folder, name, services.Langs().English());
    if (!report) {
        ShowError(title,
                  texts.GetLangTextWith(
                      3, 120, {{QStringLiteral("<#error>"), ErrorMessage(report.GetError())}}));
        return;
    }
    services.Dialogs().ShowMessage(window(), MessageKind::Information, title,
                                   texts.GetLangText(3, 104) + QStringLiteral("\n\n") +
                                       QString::fromStdString(report->string()));
}

} // namespace quillmere
