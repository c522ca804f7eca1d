#pragma once
// Every question, message and file choice the windows and flows put to the user goes through
// this interface, so that the tests answer them from a script. The program's implementation
// opens the question window and Qt's standard dialogs.

#include <QString>
#include <QStringList>

class QWidget;

namespace quillmere {

enum class Answer
{
    Yes,
    No,
    Cancel,
};

// The question window's request: title, message and the "don't display again" box. Empty
// captions take the language texts of the buttons and the box.
struct QuestionRequest
{
    QString title;
    QString message;
    bool boxInitial = false;
    QString yesCaption;
    QString noCaption;
    QString cancelCaption;
    QString boxCaption;
};

struct QuestionReply
{
    Answer answer = Answer::Cancel;
    bool boxChecked = false;
};

enum class MessageKind
{
    Information,
    Warning,
    Error,
    Question, // Yes and No
};

// A file dialog's request; filter in Qt's form ("Projects (*.kvx);;All files (*)").
struct FileRequest
{
    QString title;
    QString folder;
    QString filter;
    QString suggestedName; // save dialogs
};

class IUserDialogs
{
public:
    virtual ~IUserDialogs() = default;

    virtual QuestionReply AskQuestion(QWidget* parent, const QuestionRequest& request) = 0;
    // Title and text are shown as plain text. Information, Warning and Error return Yes.
    virtual Answer ShowMessage(QWidget* parent, MessageKind kind, const QString& title,
                               const QString& text) = 0;
    // Empty when cancelled.
    virtual QStringList OpenFileNames(QWidget* parent, const FileRequest& request) = 0;
    virtual QString OpenFileName(QWidget* parent, const FileRequest& request) = 0;
    virtual QString SaveFileName(QWidget* parent, const FileRequest& request) = 0;
    virtual QString ExistingFolder(QWidget* parent, const FileRequest& request) = 0;
    // False when cancelled; `value` holds the initial and then the entered text.
    virtual bool InputText(QWidget* parent, const QString& title, const QString& label,
                           QString& value) = 0;
    // The first start's choice of the interface language among `names`; ENGLISH when none.
    virtual QString ChooseLanguage(QWidget* parent, const QStringList& names)
    {
        (void)parent;
        (void)names;
        return QStringLiteral("ENGLISH");
    }
};

} // namespace quillmere
