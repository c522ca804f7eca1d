#pragma once
// Whole-file reads and writes for the table files, languages and reports.
//
// Reading retries while another process holds the file (an exclusive advisory lock, or a
// transient open or read failure), the way the configuration loader must: 101 attempts 50 ms
// apart by default. Writing goes to a temporary file in the same folder that is flushed and then
// renamed over the target, so a reader never sees half a file and a failed save leaves the old
// file as it was.

#include "common/Result.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <vector>

namespace quillmere {

struct ReadRetryPolicy
{
    int attempts = 101;
    std::chrono::milliseconds delay{50};
    // Called before each wait (the window program processes its pending events there).
    std::function<void()> betweenAttempts;
    // A longer file is refused without being read whole.
    uint64_t maxBytes = uint64_t(256) << 20;
};

// ErrorKind::InvalidInput when the file does not exist or is longer than policy.maxBytes (never
// retried), ErrorKind::Io when every attempt failed.
Result<std::vector<uint8_t>> ReadWholeFile(const std::filesystem::path& path,
                                           const ReadRetryPolicy& policy = {});

// Creates the parent folder when it is missing. ErrorKind::Io names the step that failed.
Status WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes);
Status WriteFileAtomically(const std::filesystem::path& path, std::string_view text);

} // namespace quillmere
