/*
 * Converts the cache size between MiB and bytes within the queue's limits and checks boot image
 * sizes.
 */
#include "recorder/RecorderProperties.h"

#include <algorithm>

namespace quillmere::recorder {

uint64_t CacheBytesForMiB(uint32_t mib)
{
    // Capped before multiplying: 1000 becomes 625 MiB, while 0 is raised to 2 MiB.
    const uint64_t bytes = uint64_t(std::min(mib, kMaximumCacheMiB)) * kMiB;
    return std::max(bytes, kMinimumCacheBytes);
}

uint32_t CacheMiBForBytes(uint64_t bytes)
{
    return uint32_t(bytes / kMiB);
}

bool IsAcceptedBootImageSize(uint64_t size)
{
    return size == 2048 || size == 1228800 || size == 1474560 || size == 2949120;
}

} // namespace quillmere::recorder
