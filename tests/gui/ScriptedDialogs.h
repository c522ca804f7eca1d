#pragma once
// Answers the program's questions and dialogs from a script, and records what was asked. A
// question with no scripted answer fails the test and is answered Cancel, so that nothing goes
// ahead that the test did not decide.

#include "UserDialogs.h"

#include <deque>
#include <vector>

namespace quillmere::test {

class ScriptedDialogs final : public IUserDialogs
{
public:
    struct Asked
    {
        QString kind; // "question", "message", "open", "save", "folder", "input", "language"
        QString title;
        QString text;
        bool boxInitial = false;
    };

    // Queued answers, taken in order.
    void AnswerQuestion(Answer answer, bool tickBox = false) { m_questions.push_back({answer, tickBox}); }
    void AnswerMessage(Answer answer) { m_messages.push_back(answer); }
    void AnswerFiles(QStringList files) { m_files.push_back(std::move(files)); }
    void AnswerText(QString text) { m_texts.push_back(std::move(text)); }
    // The first start's language; ENGLISH when none is scripted.
    void AnswerLanguage(QString name) { m_languages.push_back(std::move(name)); }
    // Every question not scripted gets this answer instead of failing the test.
    void AnswerEveryQuestion(Answer answer) { m_everyQuestion = answer; m_answerAll = true; }

    const std::vector<Asked>& AskedSoFar() const { return m_asked; }
    size_t QuestionsAsked() const;
    void Forget() { m_asked.clear(); }

    QuestionReply AskQuestion(QWidget* parent, const QuestionRequest& request) override;
    Answer ShowMessage(QWidget* parent, MessageKind kind, const QString& title,
                       const QString& text) override;
    QStringList OpenFileNames(QWidget* parent, const FileRequest& request) override;
    QString OpenFileName(QWidget* parent, const FileRequest& request) override;
    QString SaveFileName(QWidget* parent, const FileRequest& request) override;
    QString ExistingFolder(QWidget* parent, const FileRequest& request) override;
    bool InputText(QWidget* parent, const QString& title, const QString& label,
                   QString& value) override;
    QString ChooseLanguage(QWidget* parent, const QStringList& names) override;

private:
    QStringList NextFiles(const char* kind, const FileRequest& request);

    std::deque<QuestionReply> m_questions;
    std::deque<Answer> m_messages;
    std::deque<QStringList> m_files;
    std::deque<QString> m_texts;
    std::deque<QString> m_languages;
    Answer m_everyQuestion = Answer::Cancel;
    bool m_answerAll = false;
    std::vector<Asked> m_asked;
};

} // namespace quillmere::test
