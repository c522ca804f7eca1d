#include "image/HardLinks.h"

#include <map>
#include <tuple>
#include <vector>

namespace quillmere::image {

void ShareHardLinks(TEngineState& state)
{
    // Key: imported or not, then device and inode of the source, or the imported extent.
    using Key = std::tuple<bool, uint64_t, uint64_t, uint64_t>;
    std::map<Key, std::vector<TFileEntry*>> groups;
    for (TFileEntry* entry : state.fileTable) {
        if (entry->IsFolder() || !entry->LinkTarget().empty())
            continue;
        entry->rockRidgeLinks = 1;
        if (!entry->posix.known || entry->posix.links < 2)
            continue;
        if (!entry->imported)
            entry->SetSharedExtent(nullptr);
        // An empty file has no extent to share; imported ones all sit at one address.
        const auto identity = entry->HardLinkIdentity();
        if (entry->size == 0 || (!entry->imported && (!entry->hasSourcePath || !identity)))
            continue;
        const Key key = entry->imported
                            ? Key{true, entry->dataAddress, entry->size, 0}
                            : Key{false, identity->device, identity->serial, entry->size};
        groups[key].push_back(entry);
    }
    for (auto& [key, members] : groups) {
        if (members.size() < 2)
            continue;
        TFileEntry* first = members.front();
        for (TFileEntry* member : members) {
            member->rockRidgeLinks = uint32_t(members.size());
            member->rockRidgeSerial = first->rockRidgeSerial;
            if (member != first && !member->imported)
                member->SetSharedExtent(first);
        }
    }
}

} // namespace quillmere::image
