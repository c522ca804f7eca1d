#pragma once
// TFormWarning: the confirmation question with Yes, No and Cancel and a "don't display this
// message again" box.

#include "UserDialogs.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace quillmere {

class Languages;

class TFormWarning : public QDialog
{
    Q_OBJECT
public:
    explicit TFormWarning(const Languages& languages, QWidget* parent = nullptr);

    void SetRequest(const QuestionRequest& request);
    // The answer (Cancel when the window was closed otherwise) and the box's state.
    QuestionReply Reply() const { return m_reply; }

    QPushButton* YesButton() const { return m_yes; }
    QPushButton* NoButton() const { return m_no; }
    QPushButton* CancelButton() const { return m_cancel; }
    QCheckBox* DontDisplayBox() const { return m_box; }

protected:
    void done(int result) override;

private:
    void Finish(Answer answer);

    const Languages& m_languages;
    QLabel* m_message;
    QCheckBox* m_box;
    QPushButton* m_yes;
    QPushButton* m_no;
    QPushButton* m_cancel;
    QuestionReply m_reply;
    bool m_answered = false;
};

} // namespace quillmere
