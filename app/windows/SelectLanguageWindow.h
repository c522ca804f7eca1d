#pragma once
// TFormSelectLanguage: the first start's choice of the interface language among the built-in
// ones (installing them is the first-start step's, FirstStartLanguage.h).

#include <QDialog>

class QListWidget;
class QPushButton;

namespace quillmere {

class TFormSelectLanguage : public QDialog
{
    Q_OBJECT
public:
    TFormSelectLanguage(const QStringList& names, QWidget* parent);

    QListWidget* List() const { return m_list; }
    QPushButton* OkButton() const { return m_ok; }
    // The selected name, ENGLISH when nothing is selected.
    QString ChosenLanguage() const;

private:
    QListWidget* m_list;
    QPushButton* m_ok;
};

} // namespace quillmere
