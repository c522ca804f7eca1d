#include "EditLanguageWindow.h"

#include "LanguageFolder.h"
#include "MainWindowServices.h"
#include "UserDialogs.h"
#include "core/AppFolders.h"
#include "core/Languages.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QVBoxLayout>

namespace quillmere {

TFormEditLanguage::TFormEditLanguage(IMainWindowServices& services, const QString& name,
                                     const QStringList& lines)
    : QWidget(nullptr, Qt::Window), m_services(services), m_name(name.toUpper())
{
    setObjectName(QStringLiteral("FormEditLanguage"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("MemoLanguage"));
    m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_memo->setPlainText(lines.join(u'\n'));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_memo);
    resize(640, 520);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.left() + (area.width() - width()) / 2,
             area.top() + (area.height() - height()) / 2);
    }
    connect(&services.Signals(), &ServiceSignals::languageChanged, this,
            &TFormEditLanguage::ApplyCaptions);
    // The window has no parent, but it cannot outlive the services it saves through.
    if (QWidget* main = services.MainWidget())
        connect(main, &QObject::destroyed, this, [this] { delete this; });
    ApplyCaptions();
}

void TFormEditLanguage::ApplyCaptions()
{
    const QString caption = m_services.Langs().GetLangText(3, 13) + m_name;
    setWindowTitle(caption);
    m_memo->setAccessibleName(caption);
}

bool TFormEditLanguage::Save()
{
    const QString text = m_memo->toPlainText().split(u'\n').join(QStringLiteral("\r\n"));
    const std::filesystem::path folder = m_services.Folders().languagesFolder;
    const Status written = WriteLanguageFile(folder, m_name, text);
    const Languages& texts = m_services.Langs();
    if (!written) {
        m_services.Dialogs().ShowMessage(
            this, MessageKind::Error, windowTitle(),
            texts.GetLangTextWith(
                3, 117,
                {{QStringLiteral("<#name>"), m_name},
                 {QStringLiteral("<#error>"), ErrorMessage(written.GetError())}}));
        return false;
    }
    const Languages::ChangeOutcome outcome = m_services.Langs().ChangeLanguage(
        m_name, false, folder, m_services.Settings().Language, {});
    if (!outcome.status)
        m_services.Dialogs().ShowMessage(
            this, MessageKind::Error, windowTitle(),
            texts.GetLangTextWith(
                3, 118,
                {{QStringLiteral("<#name>"), m_name},
                 {QStringLiteral("<#error>"), ErrorMessage(outcome.status.GetError())}}));
    if (outcome.languageSet)
        m_services.Retranslate();
    return true;
}

void TFormEditLanguage::closeEvent(QCloseEvent* event)
{
    const Answer answer = m_services.Dialogs().ShowMessage(
        this, MessageKind::Question, windowTitle(), m_services.Langs().GetLangText(3, 14) + m_name);
    if (answer == Answer::Yes && !Save()) {
        // The edits stay in the window until they are saved or dropped.
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace quillmere
