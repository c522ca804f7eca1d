#pragma once
// The compilation the main window holds until the compilation view's model takes its place:
// the files and folders added, as top-level nodes with the details of the file system.

#include "CompilationSource.h"

#include <vector>

namespace quillmere {

class TopLevelCompilation final : public ICompilationSource
{
public:
    void ForEachNode(const std::function<void(const CompilationNode&)>& visit) const override;
    int TopLevelCount() const override { return int(m_nodes.size()); }
    void AddPaths(const QStringList& paths) override;
    bool RemoveTopLevel(const QString& pathOrName) override;
    void Clear() override { m_nodes.clear(); }

private:
    std::vector<QueueNodeData> m_nodes;
};

} // namespace quillmere
