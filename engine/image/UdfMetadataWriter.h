#pragma once
// The UDF bridge's metadata of an image file (File Entries and identifier streams), generated
// and written at its place in the file by threads of its own: one generates pieces, one writes
// them. They run beside the header build and beside the image file's writer, which passes over
// these sectors: on a tree of many small files the metadata is most of the image, and it no
// longer waits for the header.

#include "common/PieceQueue.h"
#include "image/EngineState.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace quillmere::image {

class TUdfMetadataWriter
{
public:
    // fd: the image file, not owned; it must stay open until Finish or the destructor.
    TUdfMetadataWriter(TEngineState& state, int fd, std::string path);
    ~TUdfMetadataWriter(); // stops the thread if it still runs, and joins
    TUdfMetadataWriter(const TUdfMetadataWriter&) = delete;
    TUdfMetadataWriter& operator=(const TUdfMetadataWriter&) = delete;

    // Restarts the bridge's metadata stream and starts writing it. The header build that follows
    // leaves the stream alone (state.udfMetadataAside).
    void Start();
    // Waits for the threads; true when every metadata sector was written.
    bool Finish();

    // True when the metadata of this job can be written this way: an image file (a regular file,
    // image at sector 0) of a compilation with the UDF bridge.
    static bool Suits(const TEngineState& state, int fd);

private:
    void Generate();
    void Write();
    bool WriteAt(const uint8_t* data, size_t count, uint64_t offset);
    bool Stopping() const { return m_stop || m_state.abortFlag; }

    TEngineState& m_state;
    int m_fd;
    std::string m_path;
    std::atomic<bool> m_stop{false};
    bool m_written = false; // the writing thread's answer, read after it is joined
    TPieceQueue m_pieces;
    std::thread m_generator;
    std::thread m_writer;
};

} // namespace quillmere::image
