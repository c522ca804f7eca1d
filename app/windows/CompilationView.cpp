#include "CompilationView.h"

#include "model/CompilationModel.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

namespace quillmere {

CompilationView::CompilationView(QWidget* parent) : QTreeView(parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
    setAutoExpandDelay(600);
    // Rows of one height let the view lay out a large tree without asking every row.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    QHeaderView* head = header();
    head->setSectionsMovable(true);
    head->setSectionsClickable(true);
    head->setSortIndicatorShown(true);
    head->setSortIndicator(-1, Qt::AscendingOrder);
    head->setStretchLastSection(false);
    connect(head, &QHeaderView::sectionClicked, this, &CompilationView::HeaderClicked);
}

void CompilationView::SetCompilationModel(VirtualStringTreeQueue* model)
{
    m_model = model;
    setModel(model);
    for (int column = 0; column < VirtualStringTreeQueue::kColumnCount; ++column)
        setColumnWidth(column, VirtualStringTreeQueue::kColumnWidths[column]);
    header()->setSectionResizeMode(VirtualStringTreeQueue::kColumnAttributes,
                                   QHeaderView::ResizeToContents);
}

QByteArray CompilationView::SaveHeaderLayout() const
{
    return header()->saveState();
}

bool CompilationView::RestoreHeaderLayout(const QByteArray& layout)
{
    if (layout.isEmpty())
        return false;
    const QByteArray before = header()->saveState();
    if (header()->restoreState(layout))
        return true;
    header()->restoreState(before);
    return false;
}

void CompilationView::HeaderClicked(int section)
{
    if (!m_model)
        return;
    if (section != VirtualStringTreeQueue::kColumnName) {
        m_sorted = false;
        header()->setSortIndicator(-1, Qt::AscendingOrder);
        return;
    }
    m_order = m_sorted && m_order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    m_sorted = true;
    header()->setSortIndicator(section, m_order);
    m_model->sort(section, m_order);
}

void CompilationView::startDrag(Qt::DropActions)
{
    const QModelIndexList indexes = selectionModel()->selectedRows();
    if (indexes.isEmpty() || !m_model)
        return;
    QMimeData* data = m_model->mimeData(indexes);
    if (!data)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    // The move happens in the drop; nothing is removed here whatever the target answers.
    drag->exec(Qt::MoveAction, Qt::MoveAction);
}

void CompilationView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete && state() != QAbstractItemView::EditingState) {
        emit deleteRequested();
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void CompilationView::mousePressEvent(QMouseEvent* event)
{
    if (!indexAt(event->position().toPoint()).isValid()) {
        clearSelection();
        setCurrentIndex(QModelIndex());
    }
    QTreeView::mousePressEvent(event);
    emit touched();
}

void CompilationView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid()) {
        emit propertiesRequested(index);
        event->accept();
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}

void CompilationView::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid() && !selectionModel()->isSelected(index))
        selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    emit touched();
    if (!actions().isEmpty())
        QMenu::exec(actions(), event->globalPos(), nullptr, this);
}

void CompilationView::ScrollToLastVisible()
{
    if (!m_model || m_model->rowCount() == 0)
        return;
    QModelIndex last = m_model->index(m_model->rowCount() - 1, 0);
    while (isExpanded(last) && m_model->rowCount(last) > 0)
        last = m_model->index(m_model->rowCount(last) - 1, 0, last);
    scrollTo(last);
}

} // namespace quillmere
