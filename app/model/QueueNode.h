#pragma once
// One node of the compilation tree: the record kept in projects plus its place in the tree.
// Nodes own their children; the model owns the hidden root.

#include "core/ProjectFile.h"

#include <concepts>
#include <memory>
#include <type_traits>
#include <vector>

namespace quillmere {

struct QueueNode
{
    QueueNodeData data;
    QueueNode* parent = nullptr;
    int row = 0; // index in parent->children, kept current by whoever reorders them
    // The entries of an added folder keep no path of their own (a large tree would hold every
    // folder's path once per entry): their path is the folder's and the name, which is the
    // name on the disk for as long as this is set.
    bool pathFromParent = false;
    std::vector<std::unique_ptr<QueueNode>> children;

    // Appends without telling any model; renumbering is not needed for an append.
    QueueNode* Append(std::unique_ptr<QueueNode> child)
    {
        child->parent = this;
        child->row = int(children.size());
        children.push_back(std::move(child));
        return children.back().get();
    }
    void Renumber(size_t from = 0)
    {
        for (size_t i = from; i < children.size(); ++i)
            children[i]->row = int(i);
    }
};

// The full source path; empty for a folder made by the user.
inline QString SourcePath(const QueueNode& node)
{
    if (!node.pathFromParent || !node.parent)
        return node.data.Path;
    return SourcePath(*node.parent) + u'/' + node.data.Name;
}

// Before the name or the parent of a node changes, its path is stored in the node.
inline void KeepSourcePath(QueueNode& node)
{
    if (node.pathFromParent) {
        node.data.Path = SourcePath(node);
        node.pathFromParent = false;
    }
}

inline bool IsUserFolder(const QueueNode& node)
{
    return node.data.IsFolder && !node.pathFromParent && node.data.Path.isEmpty();
}

// Calls visit(node) for every node below start (not start itself), parents before children.
template <typename Node, typename Visit>
requires std::same_as<std::remove_const_t<Node>, QueueNode>
void ForEachBelow(Node& start, Visit&& visit)
{
    std::vector<Node*> stack;
    for (auto it = start.children.rbegin(); it != start.children.rend(); ++it)
        stack.push_back(it->get());
    while (!stack.empty()) {
        Node* node = stack.back();
        stack.pop_back();
        visit(*node);
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
            stack.push_back(it->get());
    }
}

inline bool IsAncestorOrSelf(const QueueNode* ancestor, const QueueNode* node)
{
    for (; node; node = node->parent)
        if (node == ancestor)
            return true;
    return false;
}

} // namespace quillmere
