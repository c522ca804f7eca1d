#include "ScriptedDialogs.h"

#include <gtest/gtest.h>

namespace quillmere::test {

size_t ScriptedDialogs::QuestionsAsked() const
{
    size_t count = 0;
    for (const Asked& asked : m_asked)
        count += asked.kind == QLatin1String("question");
    return count;
}

QuestionReply ScriptedDialogs::AskQuestion(QWidget*, const QuestionRequest& request)
{
    m_asked.push_back({QStringLiteral("question"), request.title, request.message, request.boxInitial});
    if (!m_questions.empty()) {
        const QuestionReply reply = m_questions.front();
        m_questions.pop_front();
        return reply;
    }
    if (m_answerAll)
        return {m_everyQuestion, false};
    ADD_FAILURE() << "unexpected question: " << request.title.toStdString() << ": "
                  << request.message.toStdString();
    return {Answer::Cancel, false};
}

Answer ScriptedDialogs::ShowMessage(QWidget*, MessageKind kind, const QString& title,
                                    const QString& text)
{
    m_asked.push_back({QStringLiteral("message"), title, text, false});
    if (kind != MessageKind::Question)
        return Answer::Yes;
    if (!m_messages.empty()) {
        const Answer answer = m_messages.front();
        m_messages.pop_front();
        return answer;
    }
    ADD_FAILURE() << "unexpected yes/no message: " << text.toStdString();
    return Answer::No;
}

QStringList ScriptedDialogs::NextFiles(const char* kind, const FileRequest& request)
{
    m_asked.push_back({QString::fromLatin1(kind), request.title, request.folder, false});
    if (m_files.empty())
        return {};
    QStringList files = m_files.front();
    m_files.pop_front();
    return files;
}

QStringList ScriptedDialogs::OpenFileNames(QWidget*, const FileRequest& request)
{
    return NextFiles("open", request);
}

QString ScriptedDialogs::OpenFileName(QWidget*, const FileRequest& request)
{
    const QStringList files = NextFiles("open", request);
    return files.isEmpty() ? QString() : files.front();
}

QString ScriptedDialogs::SaveFileName(QWidget*, const FileRequest& request)
{
    const QStringList files = NextFiles("save", request);
    return files.isEmpty() ? QString() : files.front();
}

QString ScriptedDialogs::ExistingFolder(QWidget*, const FileRequest& request)
{
    const QStringList files = NextFiles("folder", request);
    return files.isEmpty() ? QString() : files.front();
}

bool ScriptedDialogs::InputText(QWidget*, const QString& title, const QString& label,
                                QString& value)
{
    m_asked.push_back({QStringLiteral("input"), title, label, false});
    if (m_texts.empty())
        return false;
    value = m_texts.front();
    m_texts.pop_front();
    return true;
}

QString ScriptedDialogs::ChooseLanguage(QWidget*, const QStringList& names)
{
    m_asked.push_back({QStringLiteral("language"), QString(), names.join(u';'), false});
    if (m_languages.empty())
        return QStringLiteral("ENGLISH");
    QString name = m_languages.front();
    m_languages.pop_front();
    return name;
}

} // namespace quillmere::test
