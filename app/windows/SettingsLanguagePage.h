#pragma once
// Settings page 2: the list of languages in the languages folder and what can be done with
// them: create a new translation from English, delete, edit, compare with English. Submitting a
// translation comes with the mail sender; until then its button is disabled.

#include "SettingsPage.h"

#include <QPointer>

class QListWidget;
class QToolButton;

namespace quillmere {

class TFormEditLanguage;

class SettingsLanguagePage : public SettingsPage
{
    Q_OBJECT
public:
    SettingsLanguagePage(IMainWindowServices& services, QWidget* parent);

    void Load(const SettingsRecord& settings) override;
    bool Store(SettingsRecord&) override { return true; }
    void ApplyCaptions() override;

    // Lists the languages folder and selects the given name (else the first entry).
    void FillLanguageList(const QString& select);
    // The selected name, in upper case; empty when nothing is selected.
    QString SelectedLanguage() const;
    // Makes the selected language (the first one when none is selected) current; an empty list
    // keeps the current language. True when the language changed.
    bool ApplyLanguage();

    void NewLanguage();
    void DeleteLanguage();
    void ModifyLanguage();
    void CheckDifferences();

    QListWidget* List() const { return m_list; }
    QToolButton* NewButton() const { return m_new; }
    QToolButton* DeleteButton() const { return m_delete; }
    QToolButton* ModifyButton() const { return m_modify; }
    QToolButton* SubmitButton() const { return m_submit; }
    QToolButton* CheckButton() const { return m_check; }
    // The editor opened last, while it is open.
    TFormEditLanguage* Editor() const;

signals:
    // A double click on a language: the window acts as on OK.
    void LanguageChosen();

private:
    void OpenEditor(const QString& name);
    void ShowError(const QString& title, const QString& text);
    bool MakeCurrent(const QString& name);

    QListWidget* m_list;
    QToolButton* m_new;
    QToolButton* m_delete;
    QToolButton* m_modify;
    QToolButton* m_submit;
    QToolButton* m_check;
    QPointer<TFormEditLanguage> m_editor;
};

} // namespace quillmere
