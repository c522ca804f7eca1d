#include "WarningWindow.h"

#include "PlainText.h"
#include "core/Languages.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillmere {

TFormWarning::TFormWarning(const Languages& languages, QWidget* parent)
    : QDialog(parent), m_languages(languages)
{
    setObjectName(QStringLiteral("FormWarning"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(392, 213);
    setModal(true);

    m_message = NewPlainLabel(QString(), this);
    m_message->setObjectName(QStringLiteral("LabelMessage"));
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont bold = m_message->font();
    bold.setBold(true);
    m_message->setFont(bold);

    m_box = new QCheckBox(this);
    m_box->setObjectName(QStringLiteral("CheckBoxDontDisplay"));
    m_yes = new QPushButton(this);
    m_yes->setObjectName(QStringLiteral("ButtonYes"));
    m_no = new QPushButton(this);
    m_no->setObjectName(QStringLiteral("ButtonNo"));
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("ButtonCancel"));
    m_yes->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_yes);
    buttons->addWidget(m_no);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_message, 1);
    layout->addWidget(m_box);
    layout->addLayout(buttons);

    connect(m_yes, &QPushButton::clicked, this, [this] { Finish(Answer::Yes); });
    connect(m_no, &QPushButton::clicked, this, [this] { Finish(Answer::No); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { Finish(Answer::Cancel); });
    SetRequest({});
}

void TFormWarning::SetRequest(const QuestionRequest& request)
{
    const auto caption = [](const QString& given, const QString& fallback) {
        return given.isEmpty() ? fallback : given;
    };
    setWindowTitle(request.title);
    m_message->setText(request.message);
    m_yes->setText(caption(request.yesCaption, m_languages.GetLangText(17, 0)));
    m_no->setText(caption(request.noCaption, m_languages.GetLangText(17, 1)));
    m_cancel->setText(caption(request.cancelCaption, m_languages.GetLangText(17, 2)));
    m_box->setText(caption(request.boxCaption, m_languages.GetLangText(17, 3)));
    m_box->setChecked(request.boxInitial);
    m_message->setAccessibleName(request.title);
    m_message->setAccessibleDescription(request.message);
    m_yes->setAccessibleName(m_yes->text());
    m_no->setAccessibleName(m_no->text());
    m_cancel->setAccessibleName(m_cancel->text());
    m_box->setAccessibleName(m_box->text());
    m_reply = {Answer::Cancel, request.boxInitial};
    m_answered = false;
}

void TFormWarning::Finish(Answer answer)
{
    m_reply.answer = answer;
    m_answered = true;
    done(answer == Answer::Yes ? QDialog::Accepted : QDialog::Rejected);
}

void TFormWarning::done(int result)
{
    // Every way out (the buttons, Escape, the title bar) takes the box's state along.
    if (!m_answered)
        m_reply.answer = Answer::Cancel;
    m_reply.boxChecked = m_box->isChecked();
    QDialog::done(result);
}

} // namespace quillmere
