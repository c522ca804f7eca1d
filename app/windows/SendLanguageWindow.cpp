#include "windows/SendLanguageWindow.h"

#include "UserDialogs.h"
#include "core/Languages.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillmere {
namespace {

QString WithCrLf(const QString& text)
{
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(u'\r', u'\n');
    out.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return out;
}

QString Authorized(const char* what, bool yes)
{
    return QString::fromLatin1(what) +
           (yes ? QStringLiteral(" AUTHORIZED") : QStringLiteral(" NOT AUTHORIZED"));
}

} // namespace

QString BuildSubmissionMessage(const SubmissionFields& f)
{
    const QString crlf = QStringLiteral("\r\n");
    QString m;
    m += QStringLiteral("Language Name = ") + f.languageName + crlf + crlf;
    m += QStringLiteral("Language Note = ") + WithCrLf(f.note) + crlf + crlf;
    m +=
        QStringLiteral("Name = ") + f.name + crlf + Authorized("Name", f.publishName) + crlf + crlf;
    m += QStringLiteral("EMail = ") + f.email + crlf + Authorized("EMail", f.publishEmail) + crlf +
         crlf;
    m += QStringLiteral("WEB = ") + f.web + crlf + Authorized("WEB", f.publishWeb) + crlf + crlf;
    m += QStringLiteral("Note for Moravell = ") + WithCrLf(f.message) + crlf + crlf;
    return m;
}

bool IsValidEMail(const QString& address)
{
    return address.contains(u'@') && address.contains(u'.');
}

TFormSendLanguage::TFormSendLanguage(const Languages& languages, IUserDialogs& dialogs,
                                     const QString& languageName, const QString& languageFile,
                                     SendMail send, QWidget* parent)
    : QDialog(parent), m_languages(languages), m_dialogs(dialogs), m_languageFile(languageFile),
      m_sendMail(std::move(send))
{
    setObjectName(QStringLiteral("FormSendLanguage"));
    setWindowTitle(languages.GetLangText(3, 22));
    setModal(true);

    const auto line = [this](const char* object, const QString& name) {
        auto* box = new QLineEdit(this);
        box->setObjectName(QString::fromLatin1(object));
        box->setAccessibleName(name);
        return box;
    };
    const auto memo = [this](const char* object, const QString& name) {
        auto* box = new QPlainTextEdit(this);
        box->setObjectName(QString::fromLatin1(object));
        box->setAccessibleName(name);
        return box;
    };
    const auto check = [this](const char* object, const QString& caption) {
        auto* box = new QCheckBox(caption, this);
        box->setObjectName(QString::fromLatin1(object));
        box->setAccessibleName(caption);
        box->setChecked(true);
        return box;
    };
    m_languageName = line("EditLanguageName", languages.GetLangText(3, 23).trimmed());
    m_languageName->setText(languageName);
    m_languageName->setReadOnly(true);
    m_note = memo("MemoLanguageNote", languages.GetLangText(3, 24));
    m_name = line("EditName", languages.GetLangText(3, 25));
    m_email = line("EditEMail", languages.GetLangText(3, 26));
    m_web = line("EditWeb", languages.GetLangText(3, 27));
    m_publishName = check("CheckBoxName", languages.GetLangText(3, 19));
    m_publishEmail = check("CheckBoxEMail", languages.GetLangText(3, 20));
    m_publishWeb = check("CheckBoxWeb", languages.GetLangText(3, 21));
    m_message = memo("MemoMessage", languages.GetLangText(3, 28));
    m_send = new QPushButton(languages.GetLangText(3, 29), this);
    m_send->setObjectName(QStringLiteral("ButtonSend"));
    m_send->setAccessibleName(m_send->text());
    m_send->setDefault(true);
    connect(m_send, &QPushButton::clicked, this, &TFormSendLanguage::Send);

    auto* form = new QFormLayout;
    const auto row = [form](const QString& caption, QWidget* field) {
        auto* label = new QLabel(caption);
        label->setTextFormat(Qt::PlainText);
        label->setBuddy(field);
        form->addRow(label, field);
    };
    row(languages.GetLangText(3, 23), m_languageName);
    row(languages.GetLangText(3, 24), m_note);
    row(languages.GetLangText(3, 25), m_name);
    form->addRow(QString(), m_publishName);
    row(languages.GetLangText(3, 26), m_email);
    form->addRow(QString(), m_publishEmail);
    row(languages.GetLangText(3, 27), m_web);
    form->addRow(QString(), m_publishWeb);
    row(languages.GetLangText(3, 28), m_message);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_send, 0, Qt::AlignRight);
    resize(520, 560);
}

void TFormSendLanguage::Send()
{
    const QString title = windowTitle();
    if (m_languageName->text().trimmed().isEmpty()) {
        m_dialogs.ShowMessage(this, MessageKind::Error, title, m_languages.GetLangText(3, 30));
        reject();
        return;
    }
    if (!IsValidEMail(m_email->text())) {
        m_dialogs.ShowMessage(this, MessageKind::Warning, title, m_languages.GetLangText(3, 95));
        m_email->setFocus();
        return;
    }
    if (m_name->text().trimmed().isEmpty()) {
        m_dialogs.ShowMessage(this, MessageKind::Warning, title, m_languages.GetLangText(3, 94));
        m_name->setFocus();
        return;
    }
    SubmissionFields fields;
    fields.languageName = m_languageName->text();
    fields.note = m_note->toPlainText();
    fields.name = m_name->text();
    fields.email = m_email->text();
    fields.web = m_web->text();
    fields.publishName = m_publishName->isChecked();
    fields.publishEmail = m_publishEmail->isChecked();
    fields.publishWeb = m_publishWeb->isChecked();
    fields.message = m_message->toPlainText();
    if (QFileInfo::exists(m_languageFile) && m_sendMail)
        m_sendMail(BuildSubmissionMessage(fields), m_languageFile);
    accept();
}

} // namespace quillmere
