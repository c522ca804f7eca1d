#include "audio/CueCacheThread.h"
#include "common/FileRead.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmere::audio {

using namespace std::chrono_literals;

std::string CantOpenFileText(const std::string& fileName)
{
    return "CAN'T OPEN FILE \"" + fileName + "\" OR FILE IS IN USES BY OTHER SOFTWARE";
}

std::string BecameShorterText(const std::string& fileName)
{
    return "FILE \"" + fileName + "\" BECAME SHORTER WHILE RECORDING";
}

std::string NoAnswerText(const std::string& fileName, int64_t seconds)
{
    return "FILE \"" + fileName + "\" GAVE NO DATA FOR " + std::to_string(seconds) +
           " S: THE RECORDING WAS NOT STARTED";
}

namespace {

// Whether the file at fd now ends before offset end.
bool EndsBefore(int fd, int64_t end)
{
    struct stat st
    {
    };
    return ::fstat(fd, &st) == 0 && st.st_size < end;
}

// Closes its descriptor on each way out of ReadEntry, early returns included. Copying is deleted
// because two owners would close the same descriptor twice.
class FileHandle
{
public:
    FileHandle() = default;
    ~FileHandle() { Close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    bool Open(const std::string& path)
    {
        Close();
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        return m_fd >= 0;
    }
    void Close()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    int Fd() const { return m_fd; }

private:
    int m_fd = -1;
};

} // namespace

// A cacheSize of 1000000 gives 15 slots of 65856 bytes. The floor of 2 matters to Append, whose
// full test (size >= capacity - 1) would hold even for an empty queue with a capacity of 1.
TCueCacheThread::TCueCacheThread(std::vector<TFilesQue> plan, int64_t cacheSize, int64_t totalBytes,
                                 const std::atomic<bool>* externalAbort)
    : m_plan(std::move(plan)), m_capacity(std::max<int64_t>(2, cacheSize / kBlockAreaBytes)),
      m_externalAbort(externalAbort), m_remainingBytes(totalBytes), m_thread([this] { Run(); })
{
}

TCueCacheThread::~TCueCacheThread()
{
    // The flag has to be raised before the join, or the reader could wait in Append for a consumer
    // that no longer takes blocks.
    StopReading();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

// Every state a wait looks at changes under m_mutex, so that no wake-up is lost between a
// wait's check and its sleep; the abort flags are atomic, and Wake passes through the mutex.
void TCueCacheThread::StopReading()
{
    m_abort = true;
    Wake();
}

void TCueCacheThread::Wake()
{
    {
        std::lock_guard lock(m_mutex);
    }
    m_changed.notify_all();
}

int TCueCacheThread::WaitForBlock(uint8_t* buffer, BlockInfo& info)
{
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] {
            return !m_queue.empty() || m_finished.load() || !m_errorText.empty() || Aborted();
        });
    }
    return TakeBlock(buffer, info);
}

bool TCueCacheThread::WaitUntilReady(std::chrono::milliseconds stall)
{
    std::string stalledFile;
    {
        std::unique_lock lock(m_mutex);
        // Nothing is taken before the queue is ready: the queued bytes only grow while the
        // reading goes on.
        int64_t before = m_cachedBytes.load();
        for (;;) {
            if (m_changed.wait_for(lock, stall,
                                   [this] { return m_ready.load() || m_finished.load(); }))
                return m_ready.load();
            const int64_t now = m_cachedBytes.load();
            if (now == before) {
                stalledFile = m_currentFileName;
                break;
            }
            before = now;
        }
    }
    SetOwnError(NoAnswerText(stalledFile,
                             std::chrono::duration_cast<std::chrono::seconds>(stall).count()));
    StopReading();
    return false;
}

bool TCueCacheThread::Aborted() const
{
    return m_abort.load() || (m_externalAbort != nullptr && m_externalAbort->load());
}

size_t TCueCacheThread::QueuedBlocks() const
{
    std::lock_guard lock(m_mutex);
    return m_queue.size();
}

std::string TCueCacheThread::ErrorText() const
{
    std::lock_guard lock(m_mutex);
    return m_errorText;
}

void TCueCacheThread::SetErrorText(const std::string& text)
{
    {
        std::lock_guard lock(m_mutex);
        m_errorText = text;
    }
    m_changed.notify_all();
}

void TCueCacheThread::SetOwnError(const std::string& text)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_errorText.empty()) {
            m_errorText = text;
        }
    }
    m_changed.notify_all();
}

std::string TCueCacheThread::CurrentFileName() const
{
    std::lock_guard lock(m_mutex);
    return m_currentFileName;
}

// With a capacity of 16, 0 to 3 queued blocks give kNormal, 4 to 7 kLower and 8 or more kLowest.
void TCueCacheThread::ChooseLevel(size_t queued)
{
    const auto n = static_cast<int64_t>(queued);
    const Level level = n < m_capacity / 4 ? kNormal : (n < m_capacity / 2 ? kLower : kLowest);
    m_level = level;
}

bool TCueCacheThread::Append(Block block)
{
    std::unique_lock lock(m_mutex);
    if (Aborted()) {
        if (m_errorText.empty()) {
            m_errorText = kTextAborted;
        }
        return false;
    }
    m_cachedBytes += static_cast<int64_t>(block.data.size());
    m_queue.push_back(std::move(block));
    ChooseLevel(m_queue.size());
    m_changed.notify_all();
    // Full: wait for the writer to take a block.
    if (static_cast<int64_t>(m_queue.size()) >= m_capacity - 1) {
        m_level = kIdle;
        m_ready = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] {
            return static_cast<int64_t>(m_queue.size()) < m_capacity - 1 || Aborted();
        });
        if (Aborted()) {
            if (m_errorText.empty()) {
                m_errorText = kTextAborted;
            }
            return false;
        }
    }
    return true;
}

bool TCueCacheThread::ReadEntry(const TFilesQue& entry, size_t /*index*/)
{
    FileHandle file;
    {
        std::lock_guard lock(m_mutex);
        m_currentFileName = entry.FileName;
    }
    if (!entry.FileName.empty() && !file.Open(entry.FileName)) {
        SetOwnError(CantOpenFileText(entry.FileName));
        return false;
    }
    int64_t position = entry.Offset;
    int64_t remaining = entry.Size;
    // The entry that closes a gapless run is padded to the end of its last frame.
    const bool endsJoinedRun = !m_carry.empty() || entry.JoinsNext;
    while (remaining > 0) {
        Block block;
        block.data = std::move(m_carry);
        m_carry.clear();
        const auto start = static_cast<int64_t>(block.data.size());
        const int64_t count = std::min(kBlockBytes - start, remaining);
        block.data.resize(static_cast<size_t>(start + count), 0); // silence, and the pad
        if (file.Fd() >= 0) {
            const int64_t readable = std::clamp<int64_t>(entry.DataEnd - position, 0, count);
            // A file that got shorter since it was added would otherwise be recorded as silence.
            if (readable > 0 && !ReadFullyAt(file.Fd(), block.data.data() + start,
                                             static_cast<size_t>(readable), position)) {
                SetOwnError(EndsBefore(file.Fd(), position + readable)
                                ? BecameShorterText(entry.FileName)
                                : CantOpenFileText(entry.FileName));
                return false;
            }
        }
        position += count;
        remaining -= count;
        if (m_carriedInfo.trackEnd != 0) {
            block.info = m_carriedInfo;
            m_carriedInfo = {};
        }
        if (remaining == 0) {
            const size_t whole = block.data.size() / kFrameBytes * kFrameBytes;
            if (entry.JoinsNext) {
                m_carry.assign(block.data.begin() + long(whole), block.data.end());
                block.data.resize(whole);
            } else if (endsJoinedRun && whole != block.data.size()) {
                block.data.resize(whole + kFrameBytes, 0); // a frame is written whole
            }
            // A block may close the track whose last bytes it carries as well as its own.
            block.info = BlockInfo{entry.EntryType, entry.TrackType,
                                   static_cast<uint8_t>(block.info.trackEnd + entry.TrackEnd)};
            if (block.data.empty()) {
                m_carriedInfo = block.info;
                break;
            }
        }
        if (!Append(std::move(block))) {
            return false;
        }
    }
    return true;
}

void TCueCacheThread::Run()
{
    for (size_t i = 0; i < m_plan.size(); ++i) {
        if (!ReadEntry(m_plan[i], i)) {
            {
                std::lock_guard lock(m_mutex);
                m_finished = true;
            }
            m_changed.notify_all();
            return;
        }
    }
    std::unique_lock lock(m_mutex);
    m_ready = true;
    m_changed.notify_all();
    // Everything is queued: wait until the writer has taken it (or the recording stopped).
    m_changed.wait(lock, [this] {
        return m_remainingBytes.load() <= 0 || Aborted() || m_queue.empty();
    });
    if (m_remainingBytes.load() > 0 && !Aborted()) {
        m_remainingBytes = 0; // the queue ran empty before the announced total
    }
    m_finished = true;
    lock.unlock();
    m_changed.notify_all();
}

int TCueCacheThread::TakeBlock(uint8_t* buffer, BlockInfo& info)
{
    if (m_remainingBytes.load() <= 0 && m_finished.load()) {
        return kEndOfData;
    }
    std::lock_guard lock(m_mutex);
    if (m_queue.empty()) {
        // Blocks queued before a failed read are still handed out; the end is reported once they
        // are gone.
        return m_finished.load() ? kEndOfData : kNoBlockYet;
    }
    Block block = std::move(m_queue.front());
    m_queue.pop_front();
    const auto length = static_cast<int64_t>(block.data.size());
    std::memcpy(buffer, block.data.data(), block.data.size());
    info = block.info;
    m_cachedBytes -= length;
    m_remainingBytes -= length;
    m_changed.notify_all();
    return static_cast<int>(length);
}

} // namespace quillmere::audio
