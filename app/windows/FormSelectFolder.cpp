#include "FormSelectFolder.h"

#include "FolderToolbars.h"
#include "MainWindowServices.h"
#include "core/Languages.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace quillmere {

TFormSelectFolder::TFormSelectFolder(IMainWindowServices& services, QString& folderPickerValue,
                                     QWidget* parent)
    : QDialog(parent), m_value(folderPickerValue)
{
    const Languages& t = services.Langs();
    setWindowTitle(t.GetLangText(24, 0));
    setAccessibleName(t.GetLangText(24, 0));
    resize(632, 446);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move((area.width() - width()) / 2, (area.height() - height()) / 2);
    }
    auto* layout = new QVBoxLayout(this);
    AddFolderBars(*layout, *this, t, [this](const QString& path) { Browse(path); });

    m_model = new QFileSystemModel(this);
    m_model->setReadOnly(true);
    m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
    m_model->setRootPath(QStringLiteral("/"));
    m_tree = new QTreeView(this);
    m_tree->setModel(m_model);
    for (int column = 1; column < m_model->columnCount(); ++column)
        m_tree->hideColumn(column);
    m_tree->header()->hide();
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setDragDropMode(QAbstractItemView::NoDragDrop);
    m_tree->setAccessibleName(t.GetLangText(24, 0));
    layout->addWidget(m_tree, 1);
    connect(m_tree, &QTreeView::doubleClicked, this, [this] { Choose(); });

    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(t.GetLangText(24, 1), QDialogButtonBox::AcceptRole);
    m_cancel = buttons->addButton(t.GetLangText(24, 2), QDialogButtonBox::RejectRole);
    m_ok->setAccessibleName(t.GetLangText(24, 1));
    m_cancel->setAccessibleName(t.GetLangText(24, 2));
    connect(m_ok, &QPushButton::clicked, this, [this] { Choose(); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QString TFormSelectFolder::Pick(IMainWindowServices& services, QString& folderPickerValue,
                                QWidget* parent, const QString& caption)
{
    TFormSelectFolder picker(services, folderPickerValue, parent);
    if (!caption.isEmpty())
        picker.setWindowTitle(caption);
    picker.exec();
    return folderPickerValue;
}

void TFormSelectFolder::Browse(const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.isDir())
        return;
    const QModelIndex index = m_model->index(info.absoluteFilePath());
    m_tree->setCurrentIndex(index);
    m_tree->scrollTo(index);
}

void TFormSelectFolder::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    Browse(m_value);
    m_value = QStringLiteral("-1");
}

void TFormSelectFolder::Choose()
{
    const QModelIndex current = m_tree->currentIndex();
    if (current.isValid())
        m_value = m_model->filePath(current);
    accept();
}

} // namespace quillmere
