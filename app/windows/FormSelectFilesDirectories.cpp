#include "FormSelectFilesDirectories.h"

#include "BusyCursor.h"
#include "CompilationArea.h"
#include "CompilationView.h"
#include "FolderToolbars.h"
#include "MainWindowServices.h"
#include "core/Languages.h"
#include "model/CompilationAdder.h"

#include <QAction>
#include <QCloseEvent>
#include <QCompleter>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScreen>
#include <QSplitter>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace quillmere {
namespace {

constexpr QSize kDesignedSize(780, 520);

void MakeReadOnly(QTreeView& view)
{
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    view.setDragDropMode(QAbstractItemView::NoDragDrop);
    view.setAcceptDrops(false);
    view.setContextMenuPolicy(Qt::ActionsContextMenu);
}

} // namespace

TFormSelectFilesDirectories::TFormSelectFilesDirectories(IMainWindowServices& services,
                                                         CompilationArea& area, QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Window), m_services(services), m_area(area)
{
    setAttribute(Qt::WA_DeleteOnClose);
    const Languages& t = services.Langs();
    setWindowTitle(t.GetLangText(9, 0));
    setAccessibleName(t.GetLangText(9, 0));

    // Two models: folders only for the tree, everything for the list. Read-only, so that no
    // view can rename, move or delete a file.
    m_treeModel = new QFileSystemModel(this);
    m_treeModel->setReadOnly(true);
    m_treeModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
    m_treeModel->setRootPath(QStringLiteral("/"));
    m_listModel = new QFileSystemModel(this);
    m_listModel->setReadOnly(true);
    m_listModel->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);

    auto make = [this](QAction*& action, const QString& caption, const QString& hint, auto slot) {
        action = new QAction(caption, this);
        action->setToolTip(hint);
        action->setStatusTip(hint);
        connect(action, &QAction::triggered, this, slot);
    };
    make(ActionAdd, t.GetLangText(9, 3), t.GetLangText(9, 4), [this] { AddSelection(); });
    make(ActionSelectAll, t.GetLangText(9, 5), t.GetLangText(9, 6), [this] { m_list->selectAll(); });
    make(ActionDeselectAll, t.GetLangText(9, 7), t.GetLangText(9, 8), [this] {
        m_list->clearSelection();
        m_tree->clearSelection();
    });
    make(ActionAddAndClose, t.GetLangText(9, 9), t.GetLangText(9, 10), [this] {
        AddSelection();
        close();
    });
    make(ActionClose, t.GetLangText(9, 13), t.GetLangText(9, 14), [this] { close(); });

    auto* layout = new QVBoxLayout(this);
    AddFolderBars(*layout, *this, t, [this](const QString& path) { Browse(path); });
    auto* commands = new QToolBar(this);
    commands->setAccessibleName(t.GetLangText(9, 0));
    commands->addActions({ActionAdd, ActionSelectAll, ActionDeselectAll, ActionAddAndClose, ActionClose});
    layout->addWidget(commands);

    m_pathBox = new QLineEdit(this);
    m_pathBox->setAccessibleName(t.GetLangText(4, 0));
    auto* completer = new QCompleter(m_treeModel, this);
    m_pathBox->setCompleter(completer);
    connect(m_pathBox, &QLineEdit::returnPressed, this, [this] { Browse(m_pathBox->text()); });
    layout->addWidget(m_pathBox);

    auto* split = new QSplitter(this);
    m_tree = new QTreeView(split);
    m_tree->setModel(m_treeModel);
    for (int column = 1; column < m_treeModel->columnCount(); ++column)
        m_tree->hideColumn(column);
    m_tree->header()->hide();
    m_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tree->setToolTip(t.GetLangText(9, 12));
    m_tree->setAccessibleName(t.GetLangText(9, 12));
    MakeReadOnly(*m_tree);
    m_list = new QTreeView(split);
    m_list->setModel(m_listModel);
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSortingEnabled(true);
    m_list->sortByColumn(0, Qt::AscendingOrder);
    m_list->setToolTip(t.GetLangText(9, 11));
    m_list->setAccessibleName(t.GetLangText(9, 11));
    MakeReadOnly(*m_list);
    m_list->installEventFilter(this);
    for (QTreeView* view : {m_tree, m_list})
        view->addActions({ActionAdd, ActionSelectAll, ActionDeselectAll, ActionAddAndClose, ActionClose});
    split->setStretchFactor(1, 2);
    layout->addWidget(split, 1);

    connect(m_tree, &QTreeView::clicked, this,
            [this](const QModelIndex& index) { Browse(m_treeModel->filePath(index)); });
    connect(m_list, &QTreeView::doubleClicked, this, &TFormSelectFilesDirectories::ListActivated);
}

void TFormSelectFilesDirectories::Open()
{
    const SettingsRecord& settings = m_services.Settings();
    const QSize size(settings.AddWindowWidth > 0 ? settings.AddWindowWidth : kDesignedSize.width(),
                     settings.AddWindowHeight > 0 ? settings.AddWindowHeight : kDesignedSize.height());
    resize(size);
    if (settings.AddWindowTop == 0 && settings.AddWindowLeft == 0) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
        move((area.width() - size.width()) / 2, (area.height() - size.height()) / 2);
    } else {
        move(settings.AddWindowLeft, settings.AddWindowTop);
    }
    const QString folder = settings.AddWindowFolder;
    Browse(!folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath());
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    m_list->clearSelection();
}

void TFormSelectFilesDirectories::Browse(const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.isDir())
        return;
    const QString path = info.absoluteFilePath();
    const QModelIndex treeIndex = m_treeModel->index(path);
    m_tree->setCurrentIndex(treeIndex);
    m_tree->scrollTo(treeIndex);
    m_list->setRootIndex(m_listModel->setRootPath(path));
    m_list->clearSelection();
    m_pathBox->setText(path);
}

QString TFormSelectFilesDirectories::CurrentFolder() const
{
    return m_pathBox->text();
}

QStringList TFormSelectFilesDirectories::SelectedPaths(QTreeView& view, QFileSystemModel& model) const
{
    // In the order the user sees them.
    QModelIndexList rows = view.selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [&view](const QModelIndex& a, const QModelIndex& b) {
        return view.visualRect(a).top() < view.visualRect(b).top();
    });
    QStringList paths;
    for (const QModelIndex& index : rows)
        paths.push_back(model.filePath(index));
    return paths;
}

void TFormSelectFilesDirectories::AddSelection()
{
    const BusyCursor busy;
    QStringList paths = SelectedPaths(*m_list, *m_listModel);
    if (paths.isEmpty())
        paths = SelectedPaths(*m_tree, *m_treeModel);
    if (paths.isEmpty())
        return;
    m_area.AddPickedPaths(paths);
}

void TFormSelectFilesDirectories::ListActivated(const QModelIndex& index)
{
    const QString path = m_listModel->filePath(index);
    const QFileInfo info(path);
    if (info.isDir()) {
        Browse(path);
        return;
    }
    if (info.isFile())
        m_area.AddPickedPaths({path});
}

bool TFormSelectFilesDirectories::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            m_list->clearSelection();
    }
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        // No key of the list changes a file (Delete, F2 and the like do nothing here).
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Delete || key == Qt::Key_F2)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TFormSelectFilesDirectories::closeEvent(QCloseEvent* event)
{
    SettingsRecord& settings = m_services.Settings();
    settings.AddWindowFolder = CurrentFolder();
    settings.AddWindowTop = y();
    settings.AddWindowLeft = x();
    settings.AddWindowHeight = height();
    settings.AddWindowWidth = width();
    m_area.View().ScrollToLastVisible();
    QWidget::closeEvent(event);
}

} // namespace quillmere
