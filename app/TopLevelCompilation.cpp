#include "TopLevelCompilation.h"

#include <QFileInfo>

namespace quillmere {

void TopLevelCompilation::ForEachNode(
    const std::function<void(const CompilationNode&)>& visit) const
{
    for (const QueueNodeData& node : m_nodes)
        visit({&node, 0, false});
}

void TopLevelCompilation::AddPaths(const QStringList& paths)
{
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (!info.exists())
            continue;
        QueueNodeData node;
        node.Name = info.fileName();
        node.Path = info.absoluteFilePath();
        node.IsFolder = info.isDir();
        node.Size = info.isDir() ? 0 : info.size();
        m_nodes.push_back(node);
    }
}

bool TopLevelCompilation::RemoveTopLevel(const QString& pathOrName)
{
    for (auto it = m_nodes.begin(); it != m_nodes.end(); ++it) {
        if (it->Path.compare(pathOrName, Qt::CaseInsensitive) == 0 ||
            it->Name.compare(pathOrName, Qt::CaseInsensitive) == 0) {
            m_nodes.erase(it);
            return true;
        }
    }
    return false;
}

} // namespace quillmere
