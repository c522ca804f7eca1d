#include "CompilationModel.h"

#include "CompilationAdder.h"
#include "CompilationHost.h"
#include "NameRules.h"
#include "NodeDetails.h"
#include "core/Languages.h"
#include "core/TextHelpers.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <unordered_set>

namespace quillmere {
namespace {

constexpr uint32_t kFolderAttribute = 16;

int CompareAsciiCaseless(const QString& a, const QString& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a.at(i).unicode();
        char16_t y = b.at(i).unicode();
        if (x >= u'a' && x <= u'z')
            x = char16_t(x - 32);
        if (y >= u'a' && y <= u'z')
            y = char16_t(y - 32);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

VirtualStringTreeQueue::VirtualStringTreeQueue(ICompilationHost& host, QObject* parent)
    : QAbstractItemModel(parent), m_host(host), m_root(std::make_unique<QueueNode>())
{
    m_root->data.IsFolder = true;
}

VirtualStringTreeQueue::~VirtualStringTreeQueue() = default;

QueueNode* VirtualStringTreeQueue::NodeOf(const QModelIndex& index) const
{
    if (!index.isValid())
        return m_root.get();
    return static_cast<QueueNode*>(index.internalPointer());
}

QModelIndex VirtualStringTreeQueue::IndexOf(const QueueNode* node, int column) const
{
    if (!node || node == m_root.get() || !node->parent)
        return {};
    return createIndex(node->row, column, const_cast<QueueNode*>(node));
}

QModelIndex VirtualStringTreeQueue::index(int row, int column, const QModelIndex& parent) const
{
    const QueueNode* owner = NodeOf(parent);
    if (row < 0 || column < 0 || column >= kColumnCount || size_t(row) >= owner->children.size())
        return {};
    return createIndex(row, column, owner->children[size_t(row)].get());
}

QModelIndex VirtualStringTreeQueue::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    return IndexOf(NodeOf(child)->parent);
}

int VirtualStringTreeQueue::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return int(NodeOf(parent)->children.size());
}

int VirtualStringTreeQueue::columnCount(const QModelIndex&) const
{
    return kColumnCount;
}

bool VirtualStringTreeQueue::hasChildren(const QModelIndex& parent) const
{
    return rowCount(parent) > 0;
}

QueueNode* VirtualStringTreeQueue::Insert(QueueNode* parent,
                                                std::unique_ptr<QueueNode> node, int row)
{
    if (!parent)
        parent = m_root.get();
    const int count = int(parent->children.size());
    if (row < 0 || row > count)
        row = count;
    beginInsertRows(IndexOf(parent), row, row);
    node->parent = parent;
    QueueNode* inserted = node.get();
    parent->children.insert(parent->children.begin() + row, std::move(node));
    parent->Renumber(size_t(row));
    endInsertRows();
    emit compilationChanged();
    return inserted;
}

void VirtualStringTreeQueue::Remove(QueueNode* node)
{
    if (!node || node == m_root.get() || !node->parent)
        return;
    QueueNode* parent = node->parent;
    const int row = node->row;
    beginRemoveRows(IndexOf(parent), row, row);
    parent->children.erase(parent->children.begin() + row);
    parent->Renumber(size_t(row));
    endRemoveRows();
    emit compilationChanged();
}

void VirtualStringTreeQueue::Clear()
{
    auto root = std::make_unique<QueueNode>();
    root->data.IsFolder = true;
    Reset(std::move(root));
}

void VirtualStringTreeQueue::Reset(std::unique_ptr<QueueNode> root)
{
    beginResetModel();
    m_root = std::move(root);
    m_root->parent = nullptr;
    m_dragNodes.clear();
    endResetModel();
    emit compilationChanged();
}

bool VirtualStringTreeQueue::ContainsNode(const QueueNode* wanted) const
{
    for (const QueueNode* node = wanted; node; node = node->parent)
        if (node == m_root.get())
            return true;
    return false;
}

bool VirtualStringTreeQueue::MoveNodes(std::vector<QueueNode*> nodes,
                                       QueueNode* target, int row)
{
    if (!target)
        target = m_root.get();
    if (!target->data.IsFolder)
        return false;
    // A node whose ancestor moves too goes along with it.
    std::unordered_set<const QueueNode*> moving(nodes.begin(), nodes.end());
    std::erase_if(nodes, [&](const QueueNode* node) {
        for (const QueueNode* up = node->parent; up; up = up->parent)
            if (moving.count(up))
                return true;
        return false;
    });
    for (const QueueNode* node : nodes) {
        if (IsAncestorOrSelf(node, target)) {
            m_host.ShowMessage(m_host.Texts().GetLangText(1, 20));
            return false;
        }
    }
    for (size_t i = 0; i < nodes.size(); ++i) {
        const QString& name = nodes[i]->data.Name;
        bool duplicate = nodes[i]->parent != target && NameExists(name, *target);
        for (size_t j = 0; j < i && !duplicate; ++j)
            duplicate = FoldedName(nodes[j]->data.Name) == FoldedName(name);
        if (duplicate) {
            m_host.ShowMessage(m_host.Texts().GetLangTextWith(1, 1, {{"<#value>", name}}));
            return false;
        }
    }
    int insertAt = row < 0 ? int(target->children.size()) : row;
    for (QueueNode* node : nodes) {
        QueueNode* from = node->parent;
        const int fromRow = node->row;
        if (from == target && (fromRow == insertAt || fromRow + 1 == insertAt)) {
            // Already in place.
            insertAt = fromRow + 1;
            continue;
        }
        if (!beginMoveRows(IndexOf(from), fromRow, fromRow, IndexOf(target), insertAt))
            continue;
        KeepSourcePath(*node);
        std::unique_ptr<QueueNode> owned = std::move(from->children[size_t(fromRow)]);
        from->children.erase(from->children.begin() + fromRow);
        from->Renumber(size_t(fromRow));
        int at = insertAt;
        if (from == target && fromRow < insertAt)
            --at;
        owned->parent = target;
        target->children.insert(target->children.begin() + at, std::move(owned));
        target->Renumber(size_t(std::min(at, from == target ? fromRow : at)));
        endMoveRows();
        insertAt = at + 1;
    }
    emit compilationChanged();
    return true;
}

bool VirtualStringTreeQueue::LoadNodeDetails(QueueNode& node)
{
    QueueNodeData& data = node.data;
    if (data.DetailsLoaded)
        return true;
    if (IsUserFolder(node) || (!data.IsFolder && SourcePath(node).isEmpty())) {
        data.DetailsLoaded = true;
        data.Attributes = data.IsFolder ? kFolderAttribute : 0;
        return true;
    }
    const std::optional<NodeDetails> details = ReadNodeDetails(SourcePath(node), data.IsFolder);
    if (!details) {
        QueueVanished(node);
        return false;
    }
    data.TypeName = details->typeName;
    data.Attributes = details->attributes;
    data.Modified = details->modified;
    data.DetailsLoaded = true;
    return true;
}

void VirtualStringTreeQueue::QueueVanished(QueueNode& node)
{
    // The view is drawing: the model must not change inside data(), so the node goes later.
    QPersistentModelIndex index(IndexOf(&node));
    const QString path = SourcePath(node);
    QMetaObject::invokeMethod(
        this,
        [this, index, path] {
            if (!index.isValid())
                return;
            QueueNode* gone = NodeOf(index);
            if (gone->data.DetailsLoaded || SourcePath(*gone) != path)
                return;
            m_host.AddLog(m_host.Texts().GetLangTextWith(11, 123, {{"<#filename>", path}}));
            Remove(gone);
        },
        Qt::QueuedConnection);
}

int VirtualStringTreeQueue::IconIndexFor(const QString& key, const QIcon& icon)
{
    auto it = m_iconIndexByKey.constFind(key);
    if (it != m_iconIndexByKey.constEnd())
        return *it;
    m_icons.push_back(icon);
    const int index = int(m_icons.size() - 1);
    m_iconIndexByKey.insert(key, index);
    return index;
}

QIcon VirtualStringTreeQueue::IconOf(QueueNode& node, bool selected)
{
    QueueNodeData& data = node.data;
    if (!data.IconsCached) {
        const NodeIcon icon = IconForNode(SourcePath(node), data.Name, data.IsFolder);
        data.IconIndex = IconIndexFor(icon.key, icon.normal);
        data.OpenIconIndex = IconIndexFor(icon.key + QStringLiteral("#open"), icon.open);
        data.IconsCached = true;
    }
    const int index = selected ? data.OpenIconIndex : data.IconIndex;
    if (index < 0 || size_t(index) >= m_icons.size())
        return {};
    return m_icons[size_t(index)];
}

int64_t VirtualStringTreeQueue::FolderSize(const QueueNode& folder)
{
    int64_t total = 0;
    ForEachBelow(folder, [&](const QueueNode& node) {
        if (!node.data.IsFolder)
            total += node.data.Size;
    });
    return total;
}

int64_t VirtualStringTreeQueue::TotalSize() const
{
    return FolderSize(*m_root);
}

double VirtualStringTreeQueue::TotalDuration() const
{
    double total = 0;
    ForEachBelow(*m_root, [&](const QueueNode& node) {
        if (!node.data.IsFolder && node.data.IsAudio)
            total += node.data.Duration;
    });
    return total;
}

int VirtualStringTreeQueue::NodeCount() const
{
    int count = 0;
    ForEachBelow(*m_root, [&](const QueueNode&) { ++count; });
    return count;
}

bool VirtualStringTreeQueue::HasFile() const
{
    bool found = false;
    ForEachBelow(*m_root, [&](const QueueNode& node) { found = found || !node.data.IsFolder; });
    return found;
}

bool VirtualStringTreeQueue::HasAudio() const
{
    bool found = false;
    ForEachBelow(*m_root, [&](const QueueNode& node) {
        found = found || (!node.data.IsFolder && node.data.IsAudio);
    });
    return found;
}

QString VirtualStringTreeQueue::CellText(QueueNode& node, int column) const
{
    const QueueNodeData& data = node.data;
    switch (column) {
    case kColumnName:
        return data.Name;
    case kColumnPath:
        if (IsUserFolder(node))
            return m_host.Texts().GetLangText(4, 3);
        return SourcePath(node);
    case kColumnSize:
        if (data.IsFolder)
            return m_host.ShowFolderSize() ? FormatSize(kUnitAuto, 2, FolderSize(node)) : QString();
        if (data.Duration > -1) {
            const DurationParts parts = SplitDuration(data.Duration);
            return FormatSize(kUnitAuto, 2, data.Size) + QStringLiteral(" - ") + parts.minutes
                   + u'.' + parts.seconds + u'.' + parts.milliseconds;
        }
        return FormatSize(kUnitAuto, 2, data.Size);
    case kColumnType:
        return data.TypeName;
    case kColumnModified:
        return ModifiedText(data.Modified, QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    case kColumnAttributes:
        return AttributeLetters(data.Attributes);
    default:
        return {};
    }
}

QVariant VirtualStringTreeQueue::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    QueueNode& node = *NodeOf(index);
    auto* self = const_cast<VirtualStringTreeQueue*>(this);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        if (!self->LoadNodeDetails(node))
            return {};
        return CellText(node, index.column());
    case Qt::EditRole:
        return index.column() == kColumnName ? QVariant(node.data.Name) : QVariant();
    case Qt::DecorationRole:
        if (index.column() != kColumnName)
            return {};
        return self->IconOf(node, false);
    case Qt::TextAlignmentRole:
        if (index.column() == kColumnSize)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case Qt::AccessibleTextRole:
        return index.column() == kColumnName ? QVariant(node.data.Name) : QVariant();
    default:
        return {};
    }
}

bool VirtualStringTreeQueue::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.column() != kColumnName)
        return false;
    if (m_loadingProject || m_addBatchRunning || m_host.OperationRunning())
        return false;
    QueueNode& node = *NodeOf(index);
    QString name = value.toString().trimmed();
    if (name.isEmpty())
        return false;
    name = CutAtCharacter(name, kMaxDiscNameLength);
    if (!IsValidName(name)) {
        m_host.ShowMessage(m_host.Texts().GetLangTextWith(1, 0, {{"<#value>", name}}));
        return false;
    }
    // The node itself counts: a rename that changes only the case is refused.
    if (NameExists(name, *node.parent)) {
        m_host.ShowMessage(m_host.Texts().GetLangTextWith(1, 1, {{"<#value>", name}}));
        return false;
    }
    KeepSourcePath(node);
    node.data.Name = name;
    emit dataChanged(index, index.siblingAtColumn(kColumnName));
    emit compilationChanged();
    return true;
}

QVariant VirtualStringTreeQueue::headerData(int section, Qt::Orientation orientation,
                                            int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount)
        return {};
    if (role == Qt::TextAlignmentRole)
        return int((section == kColumnSize ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
    case kColumnName:
        return m_host.Texts().GetLangText(6, 0);
    case kColumnPath:
        return m_host.Texts().GetLangText(6, 1);
    case kColumnSize:
        return m_host.Texts().GetLangText(6, 2);
    case kColumnType:
        return m_host.Texts().GetLangText(6, 3);
    case kColumnModified:
        return m_host.Texts().GetLangText(6, 4);
    default:
        return m_host.Texts().GetLangText(6, 5);
    }
}

Qt::ItemFlags VirtualStringTreeQueue::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    if (NodeOf(index)->data.IsFolder)
        result |= Qt::ItemIsDropEnabled;
    if (index.column() == kColumnName)
        result |= Qt::ItemIsEditable;
    return result;
}

void VirtualStringTreeQueue::SortChildren(QueueNode& node, Qt::SortOrder order)
{
    std::stable_sort(node.children.begin(), node.children.end(),
                     [order](const std::unique_ptr<QueueNode>& a,
                             const std::unique_ptr<QueueNode>& b) {
                         const bool folderA = a->data.Attributes & kFolderAttribute;
                         const bool folderB = b->data.Attributes & kFolderAttribute;
                         int result = 0;
                         if (folderA != folderB)
                             result = folderA ? -1 : 1;
                         else
                             result = CompareAsciiCaseless(a->data.Name, b->data.Name);
                         return order == Qt::AscendingOrder ? result < 0 : result > 0;
                     });
    node.Renumber();
    for (auto& child : node.children)
        if (!child->children.empty())
            SortChildren(*child, order);
}

void VirtualStringTreeQueue::sort(int column, Qt::SortOrder order)
{
    if (column != kColumnName)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<std::pair<QueueNode*, int>> nodes;
    nodes.reserve(size_t(before.size()));
    for (const QModelIndex& index : before)
        nodes.emplace_back(NodeOf(index), index.column());
    SortChildren(*m_root, order);
    QModelIndexList after;
    after.reserve(before.size());
    for (const auto& [node, column] : nodes)
        after.push_back(IndexOf(node, column));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

std::vector<QueueNode*>
VirtualStringTreeQueue::NodesInTreeOrder(const QModelIndexList& indexes) const
{
    std::unordered_set<const QueueNode*> wanted;
    for (const QModelIndex& index : indexes)
        if (index.isValid())
            wanted.insert(NodeOf(index));
    std::vector<QueueNode*> result;
    if (wanted.empty())
        return result;
    ForEachBelow(*m_root, [&](const QueueNode& node) {
        if (wanted.count(&node))
            result.push_back(const_cast<QueueNode*>(&node));
    });
    return result;
}

QStringList VirtualStringTreeQueue::mimeTypes() const
{
    return {QString::fromLatin1(kCompilationNodesMime), QStringLiteral("text/uri-list")};
}

QMimeData* VirtualStringTreeQueue::mimeData(const QModelIndexList& indexes) const
{
    const std::vector<QueueNode*> nodes = NodesInTreeOrder(indexes);
    if (nodes.empty())
        return nullptr;
    m_dragNodes.assign(nodes.begin(), nodes.end());
    ++m_dragSerial;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << quintptr(this) << m_dragSerial;
    auto* result = new QMimeData;
    result->setData(QString::fromLatin1(kCompilationNodesMime), bytes);
    return result;
}

bool VirtualStringTreeQueue::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int,
                                             const QModelIndex& parent) const
{
    if (!data || m_addBatchRunning || m_host.OperationRunning())
        return false;
    if (parent.isValid() && !NodeOf(parent)->data.IsFolder && parent.column() != 0)
        return false;
    return data->hasFormat(QString::fromLatin1(kCompilationNodesMime)) || data->hasUrls();
}

bool VirtualStringTreeQueue::dropMimeData(const QMimeData* data, Qt::DropAction action, int row,
                                          int column, const QModelIndex& parent)
{
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    if (data->hasFormat(QString::fromLatin1(kCompilationNodesMime))) {
        QDataStream in(data->data(QString::fromLatin1(kCompilationNodesMime)));
        quintptr model = 0;
        quint64 serial = 0;
        in >> model >> serial;
        if (model != quintptr(this) || serial != m_dragSerial)
            return false;
        // Only nodes still in the tree (one may have vanished while the drag ran).
        std::unordered_set<const QueueNode*> dragged(m_dragNodes.begin(), m_dragNodes.end());
        std::vector<QueueNode*> nodes;
        ForEachBelow(*m_root, [&](const QueueNode& node) {
            if (dragged.count(&node))
                nodes.push_back(const_cast<QueueNode*>(&node));
        });
        m_dragNodes.clear();
        if (nodes.empty())
            return false;
        QueueNode* target = NodeOf(parent.siblingAtColumn(0));
        if (parent.isValid() && row < 0 && !target->data.IsFolder) {
            // On a file: before it.
            row = target->row;
            target = target->parent;
        }
        return MoveNodes(std::move(nodes), target, row);
    }
    const QStringList paths = LocalPathsOf(data->urls(), m_host);
    if (paths.isEmpty())
        return false;
    emit filesDropped(paths);
    return true;
}

Qt::DropActions VirtualStringTreeQueue::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}

Qt::DropActions VirtualStringTreeQueue::supportedDragActions() const
{
    return Qt::MoveAction;
}

void VirtualStringTreeQueue::Retranslate()
{
    emit headerDataChanged(Qt::Horizontal, 0, kColumnCount - 1);
    // The type names follow the program's language; the others are read when next drawn.
    ForEachBelow(*m_root, [this](QueueNode& node) {
        QueueNodeData& data = node.data;
        if (data.TypeName.isEmpty())
            return;
        if (data.IsFolder)
            data.TypeName = FolderTypeName();
        else if (const QString path = SourcePath(node); !path.isEmpty())
            data.TypeName = TypeNameOf(path, false);
        else
            return;
        const QModelIndex type = IndexOf(&node, kColumnType);
        emit dataChanged(type, type);
    });
    if (!m_root->children.empty())
        emit dataChanged(index(0, 0), index(int(m_root->children.size()) - 1, kColumnCount - 1));
}

} // namespace quillmere
