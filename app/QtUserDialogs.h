#pragma once
// The program's dialogs: the question window, message boxes with plain text and Qt's file and
// input dialogs.

#include "UserDialogs.h"

namespace quillmere {

class Languages;

class QtUserDialogs final : public IUserDialogs
{
public:
    explicit QtUserDialogs(const Languages& languages) : m_languages(languages) {}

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
    const Languages& m_languages;
};

} // namespace quillmere
