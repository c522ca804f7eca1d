#pragma once
// The compilation as an item model: a hidden root and its tree of QueueNodeData nodes, six
// columns, in-place rename of names, the Name sort, moves inside the tree and drops of file
// lists. Details (type, attributes, time) and icons are read when a node is first shown.

#include "QueueNode.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <QHash>
#include <memory>

namespace quillmere {

class ICompilationHost;

// The private type of a drag inside the tree; other programs never see the user's paths.
inline constexpr const char* kCompilationNodesMime = "application/x-quillmere-nodes";

class VirtualStringTreeQueue : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Column
    {
        kColumnName,
        kColumnPath,
        kColumnSize,
        kColumnType,
        kColumnModified,
        kColumnAttributes,
        kColumnCount
    };
    static constexpr int kColumnWidths[kColumnCount] = {250, 200, 120, 90, 120, 141};

    explicit VirtualStringTreeQueue(ICompilationHost& host, QObject* parent = nullptr);
    ~VirtualStringTreeQueue() override;

    // ---- the tree
    QueueNode& Root() { return *m_root; }
    const QueueNode& Root() const { return *m_root; }
    QueueNode* NodeOf(const QModelIndex& index) const;
    QModelIndex IndexOf(const QueueNode* node, int column = 0) const;
    bool IsEmpty() const { return m_root->children.empty(); }
    // True when the node is in the tree (not in a folder still being filled, not removed).
    bool ContainsNode(const QueueNode* node) const;

    // Inserts a node (with the children it already holds) under parent at row (-1: last).
    QueueNode* Insert(QueueNode* parent, std::unique_ptr<QueueNode> node,
                            int row = -1);
    void Remove(QueueNode* node);
    void Clear();
    // Replaces the whole tree in one reset (loading a project).
    void Reset(std::unique_ptr<QueueNode> root);

    // Moves the nodes, in tree order, under target before row (-1: after its last child).
    // Refused, with a message to the user, when a folder would go into itself or one of its
    // folders, or when a name would exist twice in the target.
    bool MoveNodes(std::vector<QueueNode*> nodes, QueueNode* target, int row);

    // ---- lazy details
    bool LoadNodeDetails(QueueNode& node);
    QIcon IconOf(QueueNode& node, bool selected);

    // ---- totals
    int64_t TotalSize() const;
    double TotalDuration() const;
    int NodeCount() const;
    bool HasFile() const;
    bool HasAudio() const;
    static int64_t FolderSize(const QueueNode& folder);

    // Renames are ignored while a project loads.
    void SetLoadingProject(bool loading) { m_loadingProject = loading; }
    bool LoadingProject() const { return m_loadingProject; }
    // Drops and moves are refused while an add batch fills the tree.
    void SetAddBatchRunning(bool running) { m_addBatchRunning = running; }
    bool AddBatchRunning() const { return m_addBatchRunning; }

    // Sorted selection in tree order (parents before children), column 0 only, duplicates gone.
    std::vector<QueueNode*> NodesInTreeOrder(const QModelIndexList& indexes) const;

    // ---- QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;

    // The language changed: headers and every text are looked up again.
    void Retranslate();

signals:
    // Local files dropped from another program (or pasted): the holder adds them in a batch.
    void filesDropped(const QStringList& paths);
    // The tree changed shape or content (totals, actions).
    void compilationChanged();

private:
    QString CellText(QueueNode& node, int column) const;
    void QueueVanished(QueueNode& node);
    int IconIndexFor(const QString& key, const QIcon& icon);
    void SortChildren(QueueNode& node, Qt::SortOrder order);

    ICompilationHost& m_host;
    std::unique_ptr<QueueNode> m_root;
    bool m_loadingProject = false;
    bool m_addBatchRunning = false;
    // Icons by type: the nodes keep an index into this list.
    std::vector<QIcon> m_icons;
    QHash<QString, int> m_iconIndexByKey;
    // The nodes of the drag that started last, named in its data by a serial.
    mutable std::vector<const QueueNode*> m_dragNodes;
    mutable quint64 m_dragSerial = 0;
};

} // namespace quillmere
