#pragma once
// The MD5 digests of the source files of a verification, computed on a thread of their own that
// runs ahead of the disc reads: the two streams then take as long as the slower of them instead
// of their sum.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillmere::recorder {

// "-" stands for a source that could not be opened or read; empty for one abandoned on abort.
constexpr const char* kNoDigest = "-";

// The digest of one file, read in 64 KiB pieces into buffer (at least 64 KiB).
std::string SourceDigest(const std::string& path, uint8_t* buffer, const std::atomic<bool>& abort);

class SourceDigests
{
public:
    // One path per item, in the order the verification asks for them; an empty path is not
    // read (its digest is known already).
    SourceDigests(std::vector<std::string> paths, const std::atomic<bool>& abort);
    ~SourceDigests();
    SourceDigests(const SourceDigests&) = delete;
    SourceDigests& operator=(const SourceDigests&) = delete;

    // Waits for item k's digest.
    std::string Get(size_t k);

private:
    void Run();

    std::vector<std::string> m_paths;
    std::vector<std::string> m_digests;
    size_t m_done = 0;
    const std::atomic<bool>& m_abort;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::thread m_thread;
};

} // namespace quillmere::recorder
