#include "ProjectBridge.h"

#include "NameRules.h"
#include "core/Languages.h"

#include <QFile>
#include <cmath>
#include <sys/stat.h>
#include <unordered_set>

namespace quillmere {
namespace {

void CopyOut(const QueueNode& node, ProjectNode& out)
{
    out.data = node.data;
    out.data.Path = SourcePath(node);
    out.children.resize(node.children.size());
    for (size_t i = 0; i < node.children.size(); ++i)
        CopyOut(*node.children[i], out.children[i]);
}

struct Checker
{
    const Languages& texts;
    const std::function<void(const QString&)>& log;

    QString Shown(const QueueNodeData& data) const
    {
        return data.Path.isEmpty() ? data.Name : data.Path;
    }
    void LeftOut(const QueueNodeData& data) const
    {
        log(texts.GetLangTextWith(11, 128, {{"<#filename>", Shown(data)}}));
    }
    void DropSubtree(const ProjectNode& node) const
    {
        LeftOut(node.data);
        for (const ProjectNode& child : node.children)
            DropSubtree(child);
    }

    // False when the node is left out.
    bool Check(QueueNodeData& data) const
    {
        if (data.Name.trimmed().isEmpty()) {
            LeftOut(data);
            return false;
        }
        QString name = data.Name;
        name.replace(u'/', u'_');
        name = ReplaceForbiddenCharacters(name);
        name = data.IsFolder ? ShortenFolderName(name) : ShortenFileName(name);
        if (name != data.Name) {
            log(texts.GetLangTextWith(11, 129, {{"<#filename>", Shown(data)}, {"<#value>", name}}));
            data.Name = name;
        }
        if (data.IsFolder) {
            data.Size = 0;
            data.Duration = -1;
            data.IsAudio = false;
        } else {
            if (data.Size < 0)
                data.Size = 0;
            if (data.Size > kMaxFileSize) {
                log(texts.GetLangTextWith(11, 84, {{"<#filename>", Shown(data)}}));
                return false;
            }
            if (!std::isfinite(data.Duration) || data.Duration < 0)
                data.Duration = -1;
            data.IsAudio = data.IsAudio && data.Duration >= 0;
            if (!data.IsAudio)
                data.Duration = -1;
        }
        if (!data.Path.isEmpty()) {
            // A source that is gone stays until its details are read; one that exists must be
            // what the node says it is (a FIFO would stall the recording).
            struct stat info {};
            if (::stat(QFile::encodeName(data.Path).constData(), &info) == 0
                && !(data.IsFolder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode))) {
                LeftOut(data);
                return false;
            }
        }
        data.IconsCached = false;
        if (data.DetailsLoaded && data.IsFolder)
            data.Attributes |= 16;
        return true;
    }

    void Fill(QueueNode& parent, const std::vector<ProjectNode>& nodes, size_t depth) const
    {
        std::unordered_set<QString> taken;
        for (const ProjectNode& source : nodes) {
            QueueNodeData data = source.data;
            if (!Check(data)) {
                for (const ProjectNode& child : source.children)
                    DropSubtree(child);
                continue;
            }
            if (!taken.insert(FoldedName(data.Name)).second) {
                DropSubtree(source);
                continue;
            }
            auto node = std::make_unique<QueueNode>();
            node->data = std::move(data);
            QueueNode* added = parent.Append(std::move(node));
            if (!added->data.IsFolder || depth + 1 >= kMaxProjectDepth) {
                for (const ProjectNode& child : source.children)
                    DropSubtree(child);
                continue;
            }
            Fill(*added, source.children, depth + 1);
        }
    }
};

} // namespace

std::vector<ProjectNode> ToProjectNodes(const QueueNode& root)
{
    std::vector<ProjectNode> nodes(root.children.size());
    for (size_t i = 0; i < root.children.size(); ++i)
        CopyOut(*root.children[i], nodes[i]);
    return nodes;
}

std::unique_ptr<QueueNode> FromProjectNodes(const std::vector<ProjectNode>& nodes,
                                                  const Languages& texts,
                                                  const std::function<void(const QString&)>& log)
{
    auto root = std::make_unique<QueueNode>();
    root->data.IsFolder = true;
    Checker{texts, log}.Fill(*root, nodes, 0);
    return root;
}

} // namespace quillmere
