#pragma once
// Published properties of the data recorder with their values at construction, and the rules
// their setters apply.

#include <cstdint>
#include <string>
#include <string_view>

namespace quillmere::recorder {

constexpr uint64_t kMiB = 1048576;
// The read-ahead queue needs at least two MiB and holds at most 10,000 blocks of 64 KiB.
constexpr uint64_t kMinimumCacheBytes = 2 * kMiB;
constexpr uint32_t kMaximumCacheMiB = 625;

constexpr std::string_view kRecorderVersion = "1.24 (2011-08-03)";

struct RecorderProperties
{
    bool BurnProof = true;
    bool TestWrite = false;
    bool FinalizeDisc = false;
    bool ReplaceFile = false;
    std::string VolumeID;
    uint64_t CacheSizeBytes = 32 * kMiB;
    bool JolietFileSystem = true;
    bool ISO9660v1999FS = false;
    bool UDFBridge = false;
    std::string BootImage;
};

// CacheSize setter: MiB to bytes, raised to the minimum. Values past the queue's capacity are
// held at the maximum instead of overrunning the queue.
uint64_t CacheBytesForMiB(uint32_t mib);
uint32_t CacheMiBForBytes(uint64_t bytes);

// A boot image is a no-emulation image of one sector or a 1.2, 1.44 or 2.88 MB floppy image.
bool IsAcceptedBootImageSize(uint64_t size);

} // namespace quillmere::recorder
