#pragma once
// The files-and-folders picker: a folder tree and a file list (hidden files shown, several
// chosen at once) from which files and folders are added to the compilation. The views are
// read-only: nothing in this window renames, moves or deletes the user's files.

#include <QWidget>

class QAction;
class QFileSystemModel;
class QLineEdit;
class QTreeView;
class QToolBar;

namespace quillmere {

class CompilationArea;
class IMainWindowServices;

class TFormSelectFilesDirectories : public QWidget
{
    Q_OBJECT
public:
    TFormSelectFilesDirectories(IMainWindowServices& services, CompilationArea& area,
                                QWidget* mainWindow);

    // Shows the window (modal for the application) on the stored folder and geometry.
    void Open();
    // Browses the tree, the list and the path box to a folder.
    void Browse(const QString& folder);
    QString CurrentFolder() const;

    QTreeView& FolderTree() const { return *m_tree; }
    QTreeView& FileList() const { return *m_list; }
    QLineEdit& PathBox() const { return *m_pathBox; }
    QFileSystemModel& ListModel() const { return *m_listModel; }

    QAction* ActionAdd = nullptr;
    QAction* ActionSelectAll = nullptr;
    QAction* ActionDeselectAll = nullptr;
    QAction* ActionAddAndClose = nullptr;
    QAction* ActionClose = nullptr;

    // Adds the list's selection, or the tree's when the list has none.
    void AddSelection();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QStringList SelectedPaths(QTreeView& view, QFileSystemModel& model) const;
    void ListActivated(const QModelIndex& index);

    IMainWindowServices& m_services;
    CompilationArea& m_area;
    QFileSystemModel* m_treeModel = nullptr;
    QFileSystemModel* m_listModel = nullptr;
    QTreeView* m_tree = nullptr;
    QTreeView* m_list = nullptr;
    QLineEdit* m_pathBox = nullptr;
};

} // namespace quillmere
