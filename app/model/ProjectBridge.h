#pragma once
// The compilation to and from the node trees of project files. A loaded tree is checked with
// the rules of adding before it becomes the compilation.

#include "QueueNode.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace quillmere {

class Languages;

std::vector<ProjectNode> ToProjectNodes(const QueueNode& root);

// A new hidden root holding the checked nodes. Names are shortened and cleaned as when adding;
// nodes with an empty name, a duplicate name, a size beyond 4 GiB or a source that is no
// regular file or folder are left out, children of file nodes too, each with a log line.
std::unique_ptr<QueueNode> FromProjectNodes(const std::vector<ProjectNode>& nodes,
                                                  const Languages& texts,
                                                  const std::function<void(const QString&)>& log);

} // namespace quillmere
