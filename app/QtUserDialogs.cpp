#include "QtUserDialogs.h"

#include "windows/SelectLanguageWindow.h"
#include "windows/WarningWindow.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace quillmere {

QuestionReply QtUserDialogs::AskQuestion(QWidget* parent, const QuestionRequest& request)
{
    TFormWarning window(m_languages, parent);
    window.SetRequest(request);
    window.exec();
    return window.Reply();
}

Answer QtUserDialogs::ShowMessage(QWidget* parent, MessageKind kind, const QString& title,
                                  const QString& text)
{
    QMessageBox box(parent);
    box.setTextFormat(Qt::PlainText);
    box.setWindowTitle(title);
    box.setText(text);
    switch (kind) {
    case MessageKind::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MessageKind::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case MessageKind::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case MessageKind::Question:
        box.setIcon(QMessageBox::Question);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::No);
        break;
    }
    const int result = box.exec();
    if (kind != MessageKind::Question)
        return Answer::Yes;
    return result == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

QStringList QtUserDialogs::OpenFileNames(QWidget* parent, const FileRequest& request)
{
    return QFileDialog::getOpenFileNames(parent, request.title, request.folder, request.filter);
}

QString QtUserDialogs::OpenFileName(QWidget* parent, const FileRequest& request)
{
    return QFileDialog::getOpenFileName(parent, request.title, request.folder, request.filter);
}

QString QtUserDialogs::SaveFileName(QWidget* parent, const FileRequest& request)
{
    QString start = request.folder;
    if (!request.suggestedName.isEmpty())
        start = start.isEmpty() ? request.suggestedName : start + '/' + request.suggestedName;
    return QFileDialog::getSaveFileName(parent, request.title, start, request.filter);
}

QString QtUserDialogs::ExistingFolder(QWidget* parent, const FileRequest& request)
{
    return QFileDialog::getExistingDirectory(parent, request.title, request.folder);
}

bool QtUserDialogs::InputText(QWidget* parent, const QString& title, const QString& label,
                              QString& value)
{
    bool accepted = false;
    const QString entered =
        QInputDialog::getText(parent, title, label, QLineEdit::Normal, value, &accepted);
    if (accepted)
        value = entered;
    return accepted;
}

QString QtUserDialogs::ChooseLanguage(QWidget* parent, const QStringList& names)
{
    TFormSelectLanguage picker(names, parent);
    picker.exec();
    return picker.ChosenLanguage();
}

} // namespace quillmere
