#pragma once
// The read-ahead thread of an audio recording: streams the write plan (file spans and silence)
// into a bounded queue of blocks of 27 frames, each plan entry cut into blocks of its own, so
// that the writer can tell where a track ends; only a gapless join shares a frame between two
// entries.

#include "audio/CueTypes.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillmere::audio {

constexpr int64_t kBlockFrames = 27;
constexpr int64_t kBlockBytes = kBlockFrames * kFrameBytes; // 63504, one WRITE (10)
constexpr int64_t kBlockAreaBytes = 28 * kFrameBytes;       // 65856, a queue slot

constexpr const char* kTextAborted = "OPERATION ABORTED BY USER";

// How long the read-ahead may go without reading anything before the recording gives up on
// its start.
constexpr std::chrono::milliseconds kReadAheadStall{30000};

// "CAN'T OPEN FILE "name" OR FILE IS IN USES BY OTHER SOFTWARE"
std::string CantOpenFileText(const std::string& fileName);
// The text for a source that ends before the sound it had when the recording was laid out.
std::string BecameShorterText(const std::string& fileName);
// The text for a source that gave nothing for `seconds`.
std::string NoAnswerText(const std::string& fileName, int64_t seconds);

class TCueCacheThread
{
public:
    // TakeBlock results besides a length.
    static constexpr int kNoBlockYet = -1;
    static constexpr int kEndOfData = 0;

    // Priority levels, lowest first; kept as state (Linux cannot raise a thread's priority again
    // without privileges once it was lowered).
    enum Level : int
    {
        kIdle = 0,
        kLowest = 1,
        kLower = 2,
        kNormal = 3
    };

    struct BlockInfo
    {
        uint8_t entryType = 0;
        uint8_t trackType = 0;
        uint8_t trackEnd = 0; // tracks that end with the block (more than one only where
                              // a gapless join put two track ends into one block)
    };

    // Starts reading at once. externalAbort (may be null) is a flag of the owner that stops the
    // reading as StopReading does.
    TCueCacheThread(std::vector<TFilesQue> plan, int64_t cacheSize, int64_t totalBytes,
                    const std::atomic<bool>* externalAbort = nullptr);
    ~TCueCacheThread();
    TCueCacheThread(const TCueCacheThread&) = delete;
    TCueCacheThread& operator=(const TCueCacheThread&) = delete;

    // Copies the next block into buffer (at least kBlockBytes long): its length, kEndOfData at
    // the end, kNoBlockYet when the queue is momentarily empty.
    int TakeBlock(uint8_t* buffer, BlockInfo& info);
    // TakeBlock once a block is queued, the reading has ended or failed, or the recording was
    // aborted: kNoBlockYet only in the last two cases.
    int WaitForBlock(uint8_t* buffer, BlockInfo& info);
    // Waits until the queue is ready for the writer (true) or the reading ended without it. A
    // source that gives nothing for `stall` (a hung network share, a pipe nobody writes) ends
    // the wait too: false, with the file named in the error text, and the reading is stopped.
    bool WaitUntilReady(std::chrono::milliseconds stall = kReadAheadStall);
    void StopReading();
    // Wakes every wait after the external abort flag was raised.
    void Wake();

    bool Ready() const { return m_ready.load(); }
    bool Finished() const { return m_finished.load(); }
    int64_t Capacity() const { return m_capacity; }
    int64_t CachedBytes() const { return m_cachedBytes.load(); }
    int64_t RemainingBytes() const { return m_remainingBytes.load(); }
    int PriorityLevel() const { return m_level.load(); }
    size_t QueuedBlocks() const;

    std::string ErrorText() const;
    // The writer's verdict wins over the reader's own.
    void SetErrorText(const std::string& text);
    std::string CurrentFileName() const;

private:
    struct Block
    {
        std::vector<uint8_t> data;
        BlockInfo info;
    };

    void Run();
    bool Aborted() const;
    bool ReadEntry(const TFilesQue& entry, size_t index);
    bool Append(Block block);
    void ChooseLevel(size_t queued);
    void SetOwnError(const std::string& text);

    const std::vector<TFilesQue> m_plan;
    const int64_t m_capacity;
    const std::atomic<bool>* m_externalAbort;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Block> m_queue;
    std::string m_errorText;
    std::string m_currentFileName;

    std::atomic<int64_t> m_cachedBytes{0};
    std::atomic<int64_t> m_remainingBytes{0};
    std::atomic<bool> m_abort{false};
    std::atomic<bool> m_ready{false};
    std::atomic<bool> m_finished{false};
    std::atomic<int> m_level{kLower};
    // Bytes of a joined entry past its last whole frame, waiting for the next entry, and the end
    // marks of an entry whose last bytes all went into the carry.
    std::vector<uint8_t> m_carry;
    BlockInfo m_carriedInfo;

    std::thread m_thread; // last: starts once everything above is set up
};

} // namespace quillmere::audio
