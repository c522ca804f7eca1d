#include "EngineImage.h"

#include "image/CacheThread.h"
#include "image/CompilationTree.h"
#include "image/ImageFileWriter.h"
#include "image/ImageLayout.h"
#include "image/TextCodec.h"

#include <chrono>
#include <fcntl.h>
#include <future>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;
using namespace quillmere::image;

namespace quillmere::test {

namespace {

bool AddTo(TEngineState& state, const std::u16string& parent, const fs::path& source)
{
    const std::u16string name = Utf8ToUtf16(source.filename().string());
    if (!fs::is_directory(source)) {
        TFileEntry* entry = InsertFile(state, parent, source.string(), u"", name);
        // A skipped entry is a non-null marker, so it needs its own comparison; both it and null
        // count as failure.
        return entry && entry != kInsertSkipped;
    }
    if (!CreateFolder(state, parent, name))
        return false;
    // The root already ends in a backslash: "one" below it becomes \one, and "x" below that
    // \one\x.
    const std::u16string path = (parent == u"\\" ? u"\\" : parent + u"\\") + name;
    std::vector<fs::path> children;
    for (const fs::directory_entry& entry : fs::directory_iterator(source))
        children.push_back(entry.path());
    // Directory iteration has no fixed order; sorting makes the tree the same on every run.
    std::sort(children.begin(), children.end());
    for (const fs::path& child : children)
        if (!AddTo(state, path, child))
            return false;
    return true;
}

} // namespace

EngineImage::EngineImage()
{
    ClearCompilation(m_state);
    m_extensions.Attach(m_state);
    m_state.udfBridge = true;
    m_state.joliet = true;
    SetVolumeId(m_state, u"QUILLMERE");
}

bool EngineImage::Add(const fs::path& source)
{
    return AddTo(m_state, u"\\", source);
}

bool EngineImage::Prepare()
{
    return PrepareImage(m_state) != 0;
}

bool EngineImage::Write(const fs::path& out, uint32_t base, bool copyDescriptors)
{
    m_state.startAddress = base;
    m_state.volumeAddend = 0;
    m_state.errorCode = kErrorNone;
    if (!BuildHeader(m_state).Ok())
        return false;
    // Sectors 0 up to and including the terminator are copied before the thread starts working on
    // the shared state.
    std::vector<uint8_t> firstSectors(m_state.headerBuffer.begin(),
                                      m_state.headerBuffer.begin() +
                                          (m_state.terminatorSector + 1) * kSectorSize);
    m_state.abortFlag = false;
    m_state.cacheThread = std::make_unique<TCacheThread>(m_state);
    m_state.cacheThread->Start();

    std::ofstream file(out, std::ios::binary);
    std::vector<uint8_t> earlier(size_t(base) * kSectorSize, 0);
    // The copy fills sectors 16 to the terminator, so it fits only when base lies beyond the
    // terminator.
    if (copyDescriptors && base > m_state.terminatorSector)
        std::copy(firstSectors.begin() + 16 * kSectorSize, firstSectors.end(),
                  earlier.begin() + 16 * kSectorSize);
    file.write(reinterpret_cast<const char*>(earlier.data()), std::streamsize(earlier.size()));
    uint64_t written = 0;
    for (;;) {
        // A positive result is the number of bytes in writeBuffer, a negative one means no block
        // is ready yet, and 0 ends the stream.
        const int32_t bytes = TakeBlock(m_state);
        if (bytes > 0) {
            file.write(reinterpret_cast<const char*>(m_state.writeBuffer.get()), bytes);
            written += uint64_t(bytes);
        } else if (bytes < 0) {
            WaitForBlock(m_state, std::chrono::milliseconds(100));
        } else {
            break;
        }
    }
    m_state.cacheThread.reset();
    // The byte count catches a stream that ended early without setting an error.
    return file.good() && m_state.errorCode == kErrorNone &&
           written == uint64_t(m_state.totalSectors) * kSectorSize;
}

bool EngineImage::WriteImageFile(const fs::path& out)
{
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    std::promise<bool> done;
    auto failed = done.get_future();
    if (!StartImageFileJob(m_state, fd, out.string(), [&](bool f) { done.set_value(f); }))
        return false;
    const bool result = !failed.get();
    JoinJob(m_state);
    return result;
}

} // namespace quillmere::test
