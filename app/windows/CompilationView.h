#pragma once
// The tree of the compilation: six columns, multi-selection, rename in place, the Name sort,
// drags inside the tree (private data only: other programs never get the user's files to move)
// and drops of file lists from the file manager.

#include <QTreeView>

namespace quillmere {

class VirtualStringTreeQueue;

class CompilationView : public QTreeView
{
    Q_OBJECT
public:
    explicit CompilationView(QWidget* parent = nullptr);

    void SetCompilationModel(VirtualStringTreeQueue* model);
    VirtualStringTreeQueue* CompilationModel() const { return m_model; }

    // The header's layout, as kept in the configuration; false (layout unchanged) for bytes
    // that are no header state.
    QByteArray SaveHeaderLayout() const;
    bool RestoreHeaderLayout(const QByteArray& layout);

    void ScrollToLastVisible();

signals:
    void deleteRequested();
    void propertiesRequested(const QModelIndex& index);
    // A click or the context menu: the actions are recomputed quietly.
    void touched();

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void HeaderClicked(int section);

    VirtualStringTreeQueue* m_model = nullptr;
    Qt::SortOrder m_order = Qt::AscendingOrder;
    bool m_sorted = false;
};

} // namespace quillmere
