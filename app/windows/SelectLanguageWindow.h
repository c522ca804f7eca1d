#pragma once
// TFormSelectLanguage: the first start's choice of the interface language among the built-in
// ones. Closing it writes every built-in language file into the languages folder and makes the
// chosen language current when its own file was written.

#include <QDialog>

class QListWidget;
class QPushButton;

namespace quillmere {

class IMainWindowServices;

class TFormSelectLanguage : public QDialog
{
    Q_OBJECT
public:
    TFormSelectLanguage(IMainWindowServices& services, QWidget* parent);

    // Shows the picker modally and installs; true when the chosen language became current.
    static bool Run(IMainWindowServices& services, QWidget* parent);

    QListWidget* List() const { return m_list; }
    QPushButton* OkButton() const { return m_ok; }
    // The selected name, ENGLISH when nothing is selected.
    QString ChosenLanguage() const;
    bool Switched() const { return m_switched; }

protected:
    void done(int result) override;

private:
    bool Install(const QString& chosen);

    IMainWindowServices& m_services;
    QListWidget* m_list;
    QPushButton* m_ok;
    bool m_switched = false;
    bool m_installed = false;
};

} // namespace quillmere
