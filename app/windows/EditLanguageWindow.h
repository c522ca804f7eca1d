#pragma once
// TFormEditLanguage: a plain text editor for one language file, beside the settings window.
// Closing it asks whether to save; a save that fails keeps the window open with its text.

#include <QWidget>

class QPlainTextEdit;

namespace quillmere {

class IMainWindowServices;

class TFormEditLanguage : public QWidget
{
    Q_OBJECT
public:
    // A window of its own (no parent), freed when closed.
    TFormEditLanguage(IMainWindowServices& services, const QString& name, const QStringList& lines);

    const QString& LanguageName() const { return m_name; }
    QPlainTextEdit* Memo() const { return m_memo; }
    void ApplyCaptions();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool Save();

    IMainWindowServices& m_services;
    QString m_name;
    QPlainTextEdit* m_memo;
};

} // namespace quillmere
