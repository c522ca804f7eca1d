#pragma once
// The folder picker: a read-only folder tree with the drive and special-folder bars. The caller
// puts the start folder into the value it hands over; the picker sets the value to "-1" when it
// opens and to the chosen folder on OK, so that "-1" afterwards means no choice.

#include <QDialog>

class QFileSystemModel;
class QPushButton;
class QTreeView;

namespace quillmere {

class IMainWindowServices;

class TFormSelectFolder : public QDialog
{
    Q_OBJECT
public:
    TFormSelectFolder(IMainWindowServices& services, QString& folderPickerValue, QWidget* parent);

    // Modal; returns the value ("-1" when cancelled).
    static QString Pick(IMainWindowServices& services, QString& folderPickerValue, QWidget* parent,
                        const QString& caption = {});

    QTreeView& Tree() const { return *m_tree; }
    QPushButton& OkButton() const { return *m_ok; }
    QPushButton& CancelButton() const { return *m_cancel; }
    void Browse(const QString& folder);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Choose();

    QString& m_value;
    QFileSystemModel* m_model = nullptr;
    QTreeView* m_tree = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    bool m_shown = false;
};

} // namespace quillmere
