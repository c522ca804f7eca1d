#pragma once
// The MD5 digests of the source files of a verification, computed ahead of the disc reads: one
// thread reads the files in large pieces and another digests them, so the source side takes
// about as long as its digest alone and the disc side, on threads of its own, overlaps it.

#include "common/PieceQueue.h"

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
    void Read();
    bool ReadFile(size_t item);
    void Digest();
    bool Stopping() const { return m_stop || m_abort; }

    std::vector<std::string> m_paths;
    std::vector<std::string> m_digests;
    size_t m_done = 0;
    const std::atomic<bool>& m_abort;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    TPieceQueue m_pieces;
    std::thread m_reader;
    std::thread m_digester;
};

} // namespace quillmere::recorder
