#pragma once
// What the windows and flows read of the compilation, and the few changes the command hand-over
// makes to it. The compilation view's model implements it; the main window holds one.

#include "core/ProjectFile.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace quillmere {

// One node of the compilation, visited depth-first (parents before their children).
struct CompilationNode
{
    const QueueNodeData* data = nullptr; // valid during the visit only
    int depth = 0; // 0 for the top-level nodes
    bool selected = false;
};

class ICompilationSource
{
public:
    virtual ~ICompilationSource() = default;

    virtual void ForEachNode(const std::function<void(const CompilationNode&)>& visit) const = 0;
    virtual int TopLevelCount() const = 0;
    bool IsEmpty() const { return TopLevelCount() == 0; }

    // Adds existing files and folders to the root, in the order given.
    virtual void AddPaths(const QStringList& paths) = 0;
    // Removes the first top-level node whose source path or name equals the text (ignoring
    // case); false when there is none.
    virtual bool RemoveTopLevel(const QString& pathOrName) = 0;
    virtual void Clear() = 0;
};

} // namespace quillmere
