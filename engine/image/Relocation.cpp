#include "image/Relocation.h"

#include <string>

namespace quillmere::image {

namespace {

// Levels below the root a strict reader takes: eight levels, the root being the first.
constexpr uint16_t kDeepestLevel = 7;

} // namespace

std::shared_ptr<TRelocation> PlanRelocation(const TEngineState& state)
{
    if (!state.rockRidge || !state.root)
        return nullptr;
    // Depths in the primary tree; a directory table lists parents before their children.
    std::unordered_map<const TDirEntry*, uint16_t> depth{{state.root, 0}};
    auto plan = std::make_shared<TRelocation>();
    for (const TDirEntry* directory : state.directoryTableB) {
        if (directory == state.root)
            continue;
        uint16_t level = uint16_t(depth[directory->parent] + 1);
        if (level > kDeepestLevel) {
            plan->isMoved.insert(directory);
            plan->relocated.push_back(const_cast<TDirEntry*>(directory));
            level = 2; // below rr_moved
        }
        depth[directory] = level;
    }
    if (plan->relocated.empty())
        return nullptr;

    // rr_moved's name, unless a folder of the root has it already.
    TDirEntry& moved = plan->moved;
    TFileEntry& entry = plan->movedEntry;
    std::string identifier = "RR_MOVED";
    for (int number = 1;; ++number) {
        bool taken = false;
        for (const TFileEntry* child = state.root->firstEntry; child && !taken;
             child = child->next)
            taken = child->isoIdentifier == identifier;
        if (!taken)
            break;
        identifier = "RR_MOVE" + std::to_string(number % 10);
    }
    entry.isoIdentifier = identifier;
    entry.SetPosixName("rr_moved");
    entry.longName = u"rr_moved";
    entry.attributes = kAttributeDirectory;
    entry.modificationTime = TLocalTime{state.layoutTime + state.localOffsetMinutes * 60};
    entry.directory = &moved;
    moved.parent = state.root;
    moved.folderEntry = &entry;
    moved.depth = 1;

    // The path table: level by level, each directory's subdirectories in the table's order,
    // rr_moved among the root's own by its identifier.
    std::unordered_map<const TDirEntry*, std::vector<const TDirEntry*>> children;
    for (const TDirEntry* directory : state.directoryTableB)
        if (directory != state.root)
            children[&plan->IsoParent(*directory)].push_back(directory);
    auto& top = children[state.root];
    auto at = top.begin();
    while (at != top.end() && (*at)->folderEntry->isoIdentifier < identifier)
        ++at;
    top.insert(at, &moved);
    plan->order.push_back(state.root);
    for (size_t at = 0; at < plan->order.size(); ++at)
        for (const TDirEntry* child : children[plan->order[at]])
            plan->order.push_back(child);
    for (size_t i = 0; i < plan->order.size(); ++i)
        plan->number[plan->order[i]] = uint16_t(i + 1);
    return plan;
}

} // namespace quillmere::image
