#pragma once
// The image producer: a worker that turns the laid-out compilation (or an image file) into the
// image's 2048-byte sectors and queues them in 64 KiB blocks for the writer.

#include "image/EngineState.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

namespace quillmere::image {

class TOpenAhead;

class TCacheThread
{
public:
    // Created suspended, as the write start does; Start() resumes it.
    explicit TCacheThread(TEngineState& state);
    ~TCacheThread(); // raises the abort flag if still producing, and joins
    TCacheThread(const TCacheThread&) = delete;
    TCacheThread& operator=(const TCacheThread&) = delete;

    void Start();

private:
    void Run();
    void ProduceCompilation();
    void ProduceImageFile();
    bool QueueHeader();
    // With an opener, the file is the opener's next one (opened ahead, in the read order).
    bool ProduceFile(const TFileEntry* entry, int32_t fileIndex, const std::string& path,
                     uint64_t size, TOpenAhead* opener = nullptr);
    bool ProduceUdfMetadata();
    // The writer passes over the UDF metadata: queues what the staging block holds, then the
    // metadata's sectors as one block to skip.
    bool SkipUdfMetadata();

    void WarnIfGrown(int fd, const std::string& path, uint64_t size);
    // Queues the staging block (byteCount bytes) and prepares the next one.
    void QueueStaging(int32_t byteCount, int32_t fileIndex);
    // Queues byteCount bytes (whole blocks) of source from offset, for an image file's writer.
    void QueueRange(std::shared_ptr<TSourceFile> source, uint64_t offset, uint32_t byteCount,
                    int32_t fileIndex);
    // Queues an item the writer handles without a block of data: a range of a file, or a skip.
    void QueueWithoutData(TQueuedBlock block);
    // Waits while the queue holds limit blocks or more; false when the job was aborted.
    bool WaitForRoom(int32_t limit, bool filePhase);
    void UpdatePriority();
    void Stop();
    std::unique_ptr<uint8_t[]> NewBlock();

    TEngineState& m_state;
    std::unique_ptr<uint8_t[]> m_staging;
    uint32_t m_stagingPosition = 0;
    uint32_t m_stagingHead = 0; // bytes at the staging block's start that are not queued
    uint64_t m_producedSectors = 0;
    bool m_passRanges = false;
    bool m_metadataAside = false; // another thread writes the UDF metadata into the image file
    std::thread m_thread;
};

// The take-block operation of the writer: the byte count of the next block, now in
// state.writeBuffer; -1 when the queue is empty but production goes on; 0 when nothing remains.
int32_t TakeBlock(TEngineState& state);
// Waits until a block is queued, production has stopped or the job was aborted, at most timeout.
void WaitForBlock(TEngineState& state, std::chrono::milliseconds timeout);

// What the component's Abort does: error code 4, status 7, the abort flag.
void AbortJob(TEngineState& state);

} // namespace quillmere::image
