// Playlists and the checks a loaded project's tree goes through: no crash, every playlist entry
// an absolute local path, and every checked tree one the recorder can take (names neither empty
// nor over 106 characters nor holding "/", "\" or ";", no two equal names in a folder, no
// children under a file, sizes from 0 to 4 GiB, durations -1 or a real length).
#include "core/Languages.h"
#include "core/ProjectFile.h"
#include "model/NameRules.h"
#include "model/Playlists.h"
#include "model/ProjectBridge.h"

#include <QSet>
#include <cmath>
#include <cstdlib>

namespace {

void CheckNodes(const quillmere::QueueNode& parent)
{
    QSet<QString> names;
    for (const auto& child : parent.children) {
        const quillmere::QueueNodeData& d = child->data;
        if (d.Name.trimmed().isEmpty() || d.Name.size() > quillmere::kMaxDiscNameLength
            || d.Name.contains(u'/') || d.Name.contains(u'\\') || d.Name.contains(u';'))
            std::abort();
        if (names.contains(quillmere::FoldedName(d.Name)))
            std::abort();
        names.insert(quillmere::FoldedName(d.Name));
        if (d.Size < 0 || d.Size > quillmere::kMaxFileSize)
            std::abort();
        if (!(d.Duration == -1 || (std::isfinite(d.Duration) && d.Duration >= 0)) || (d.IsAudio && d.Duration < 0))
            std::abort();
        if (!d.IsFolder && !child->children.empty())
            std::abort();
        CheckNodes(*child);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    switch (data[0] % 3) {
    case 0:
    case 1: {
        const auto entries = data[0] % 3 == 0 ? quillmere::ParseM3u(text, QStringLiteral("/base"))
                                              : quillmere::ParseAsx(text, QStringLiteral("/base"));
        for (const QString& path : entries.paths)
            if (!path.startsWith(u'/'))
                std::abort();
        break;
    }
    default: {
        static const quillmere::Languages texts;
        const auto tree = quillmere::DeserializeTree(std::span<const uint8_t>(data + 1, size - 1));
        const auto root = quillmere::FromProjectNodes(tree.roots, texts, [](const QString&) {});
        CheckNodes(*root);
        break;
    }
    }
    return 0;
}
