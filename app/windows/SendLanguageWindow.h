#pragma once
// TFormSendLanguage: the translator describes a translation and sends it with the language file
// to the program's makers.

#include <QDialog>
#include <functional>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace quillmere {

class IUserDialogs;
class Languages;

struct SubmissionFields
{
    QString languageName;
    QString note;
    QString name;
    QString email;
    QString web;
    bool publishName = true;
    bool publishEmail = true;
    bool publishWeb = true;
    QString message;
};

// The mail text: CR LF line ends, memos with their own line breaks as CR LF.
QString BuildSubmissionMessage(const SubmissionFields& fields);
// Contains "@" and "." anywhere.
bool IsValidEMail(const QString& address);

class TFormSendLanguage : public QDialog
{
    Q_OBJECT
public:
    // send(message, languageFile): hands the translation to the mailer.
    using SendMail = std::function<void(const QString& message, const QString& languageFile)>;

    TFormSendLanguage(const Languages& languages, IUserDialogs& dialogs,
                      const QString& languageName, const QString& languageFile, SendMail send,
                      QWidget* parent = nullptr);

    QLineEdit* NameBox() const { return m_name; }
    QLineEdit* EmailBox() const { return m_email; }
    QLineEdit* WebBox() const { return m_web; }
    QPlainTextEdit* NoteBox() const { return m_note; }
    QPlainTextEdit* MessageBox() const { return m_message; }
    QCheckBox* PublishNameBox() const { return m_publishName; }
    QPushButton* SendButton() const { return m_send; }

private:
    void Send();

    const Languages& m_languages;
    IUserDialogs& m_dialogs;
    QString m_languageFile;
    SendMail m_sendMail;
    QLineEdit* m_languageName;
    QPlainTextEdit* m_note;
    QLineEdit* m_name;
    QLineEdit* m_email;
    QLineEdit* m_web;
    QCheckBox* m_publishName;
    QCheckBox* m_publishEmail;
    QCheckBox* m_publishWeb;
    QPlainTextEdit* m_message;
    QPushButton* m_send;
};

} // namespace quillmere
