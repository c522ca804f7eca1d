#include "windows/ReportBugsWindow.h"

#include "FormEncode.h"
#include "UserDialogs.h"
#include "core/Languages.h"
#include "net/SystemInfo.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillmere {

TFormReportBugs::TFormReportBugs(const Languages& languages, IUserDialogs& dialogs,
                                 const QString& formAddress, const QString& systemInfo,
                                 OpenPage openPage, QWidget* parent)
    : QDialog(parent), m_languages(languages), m_dialogs(dialogs), m_formAddress(formAddress),
      m_systemInfo(systemInfo), m_openPage(std::move(openPage))
{
    setObjectName(QStringLiteral("FormReportBugs"));
    setWindowTitle(languages.GetLangText(16, 0));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);

    auto* intro = new QLabel(languages.GetLangText(16, 1));
    intro->setTextFormat(Qt::PlainText);
    intro->setWordWrap(true);
    auto* english = new QLabel(QStringLiteral("Write only in ENGLISH please !!!"));
    english->setTextFormat(Qt::PlainText);
    QFont bold = english->font();
    bold.setBold(true);
    english->setFont(bold);

    auto* descriptionLabel = new QLabel(languages.GetLangText(16, 4));
    descriptionLabel->setTextFormat(Qt::PlainText);
    m_description = new QPlainTextEdit;
    m_description->setObjectName(QStringLiteral("Description"));
    m_description->setAccessibleName(languages.GetLangText(16, 4));
    descriptionLabel->setBuddy(m_description);

    auto* infoLabel = new QLabel(languages.GetLangText(16, 5));
    infoLabel->setTextFormat(Qt::PlainText);
    m_info = new QPlainTextEdit;
    m_info->setObjectName(QStringLiteral("SystemInfo"));
    m_info->setAccessibleName(languages.GetLangText(16, 5));
    m_info->setReadOnly(true);
    m_info->setPlainText(systemInfo);
    infoLabel->setBuddy(m_info);

    m_send = new QPushButton(languages.GetLangText(16, 6));
    m_send->setObjectName(QStringLiteral("Send"));
    m_send->setAccessibleName(m_send->text());
    m_cancel = new QPushButton(languages.GetLangText(16, 7));
    m_cancel->setObjectName(QStringLiteral("Cancel"));
    m_cancel->setAccessibleName(m_cancel->text());
    // Without a bug-form address the feature is off: nothing can be sent.
    m_send->setEnabled(!formAddress.trimmed().isEmpty());
    connect(m_send, &QPushButton::clicked, this, &TFormReportBugs::Send);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_send);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(english);
    layout->addWidget(descriptionLabel);
    layout->addWidget(m_description, 2);
    layout->addWidget(infoLabel);
    layout->addWidget(m_info, 3);
    layout->addLayout(buttons);
    resize(560, 520);
}

void TFormReportBugs::Send()
{
    const QString description = m_description->toPlainText();
    if (description.trimmed().isEmpty() || description.size() < 2) {
        m_dialogs.ShowMessage(this, MessageKind::Warning, windowTitle(),
                              m_languages.GetLangText(16, 10));
        m_description->setFocus();
        return;
    }
    if (m_openPage)
        m_openPage(
            m_formAddress, {QStringLiteral("htm=bugs\\form_ok2.htm")},
            {QStringLiteral("cache_info=") + QString::fromLatin1(FormEncode(m_systemInfo)),
             QStringLiteral("cache_message=") + QString::fromLatin1(FormEncode(description))});
    accept();
}

} // namespace quillmere
