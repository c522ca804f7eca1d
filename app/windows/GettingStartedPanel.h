#pragma once
// The white panel shown in place of the compilation while it is empty at start-up, with the
// button to the online help.

#include <QWidget>

class QLabel;
class QPushButton;

namespace quillmere {

class Languages;

class GettingStartedPanel : public QWidget
{
    Q_OBJECT
public:
    explicit GettingStartedPanel(QWidget* parent = nullptr);
    void ApplyCaptions(const Languages& languages);
    QPushButton* HelpButton() const { return m_help; }

private:
    QLabel* m_text;
    QPushButton* m_help;
};

} // namespace quillmere
