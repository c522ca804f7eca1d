#pragma once
// The consumer that stores the producer's stream in an image file: one block taken, one write;
// a range of a source file taken, one copy_file_range; the UDF metadata, which threads of its
// own write at its place, passed over.
// The write start for image files (UDF metadata writer, header build, producer, ready wait) is
// here too, so that the recorder's SaveImageFile only creates the file and hands it over.

#include "image/EngineState.h"
#include "image/UdfMetadataWriter.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace quillmere::image {

// Called on the writer thread when the job has ended; failed unless every sector was written.
using TWriteDoneHandler = std::function<void(bool failed)>;

class TImageFileWriter
{
public:
    // Takes ownership of fd (an image file opened for writing at offset 0) and of the writer
    // of its UDF metadata, if one writes it (null otherwise).
    TImageFileWriter(TEngineState& state, int fd, std::string path, TWriteDoneHandler onDone,
                     std::unique_ptr<TUdfMetadataWriter> metadata = nullptr);
    ~TImageFileWriter(); // joins
    TImageFileWriter(const TImageFileWriter&) = delete;
    TImageFileWriter& operator=(const TImageFileWriter&) = delete;

    void Start();
    bool IsCurrentThread() const;

private:
    void Run();
    bool WriteAll(const uint8_t* data, size_t count);
    // Copies count bytes of source from offset to the end of the image.
    bool CopyRange(const TSourceFile& source, uint64_t offset, size_t count);
    bool SourceEnded(const TSourceFile& source, uint64_t at);

    TEngineState& m_state;
    int m_fd;
    std::string m_path;
    TWriteDoneHandler m_onDone;
    std::unique_ptr<TUdfMetadataWriter> m_metadata;
    bool m_kernelCopy = true; // copy_file_range works between the files so far
    std::unique_ptr<uint8_t[]> m_bounce;
    std::thread m_thread;
};

// The write start of an image file: builds the header, starts the producer, waits until its
// queue is ready and starts the writer. Takes ownership of fd. True: the handler will be called
// exactly once. False: the job did not start, fd is closed, the error code says why and the
// handler is never called.
bool StartImageFileJob(TEngineState& state, int fd, std::string path, TWriteDoneHandler onDone);

// Waits for the threads of the last job to end and releases them. Safe from the writer's own
// end handler: that writer is kept and joined later, from another thread.
void JoinJob(TEngineState& state);

} // namespace quillmere::image
