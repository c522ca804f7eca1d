#include "image/EngineState.h"

#include "image/CacheThread.h"
#include "image/CompilationTree.h"
#include "image/ImageFileWriter.h"
#include "image/TextCodec.h"

#include <unistd.h>

namespace quillmere::image {

TSourceFile::TSourceFile(int fd, std::string path, uint64_t size)
    : fd(fd), path(std::move(path)), size(size)
{
}

TSourceFile::~TSourceFile()
{
    if (fd >= 0)
        ::close(fd);
}

TEngineState::TEngineState() = default;

TEngineState::~TEngineState()
{
    if (cacheThread || imageWriter)
        RaiseAbort(*this);
    imageWriter.reset();
    endedWriter.reset();
    cacheThread.reset();
}

void SetVolumeId(TEngineState& state, std::u16string_view volumeId)
{
    state.volumeId = Utf16ToWindows1252(CutAtCharacter(volumeId, 32));
    state.volumeIdWide = std::u16string(CutAtCharacter(volumeId, 31));
}

void SetCacheSize(TEngineState& state, uint32_t megabytes)
{
    // Widened before the shift so that large values are capped instead of wrapping: 4096 ends as
    // 625 MiB (10,000 blocks of 64 KiB), 0 as 2 MiB.
    uint64_t bytes = uint64_t(megabytes) << 20;
    if (bytes < (2u << 20))
        bytes = 2u << 20;
    // The queue holds at most 10,000 blocks.
    if (bytes > uint64_t(625) << 20)
        bytes = uint64_t(625) << 20;
    state.cacheSize = uint32_t(bytes);
}

void RaiseAbort(TEngineState& state)
{
    {
        std::lock_guard guard(state.lock);
        state.abortFlag = true;
    }
    state.queueChanged.notify_all();
}

void SetEngineError(TEngineState& state, TEngineError code, std::string path, std::string reason)
{
    std::lock_guard guard(state.errorLock);
    if (state.errorCode != kErrorNone)
        return;
    state.errorCode = code;
    state.errorPath = std::move(path);
    state.errorReason = std::move(reason);
}

void AddJobWarning(TEngineState& state, std::string text)
{
    std::lock_guard guard(state.errorLock);
    state.jobWarnings.push_back(std::move(text));
}

std::vector<std::string> JobWarnings(TEngineState& state)
{
    std::lock_guard guard(state.errorLock);
    return state.jobWarnings;
}

std::string EngineErrorText(const TEngineState& state)
{
    std::lock_guard guard(const_cast<std::mutex&>(state.errorLock));
    std::string text;
    auto withPath = [&](const char* what) {
        text = what;
        if (!state.errorPath.empty())
            text += " \\" + state.errorPath + "\\";
    };
    switch (state.errorCode.load()) {
    case kErrorNone:
        text = "Unknown/No Error!";
        break;
    case kErrorDataNotPrepared:
        text = "Data not prepared ";
        break;
    case kErrorOpeningFile:
        withPath("Error opening file");
        break;
    case kErrorCreatingFile:
        withPath("Error creating file");
        break;
    case kErrorAborted:
        text = "Aborted by user";
        break;
    case kErrorReadingFile:
        withPath("Error reading file");
        break;
    case kErrorWritingFile:
        withPath("Error writing file");
        break;
    default:
        text = "Error " + std::to_string(state.errorCode.load());
        break;
    }
    // With path and reason the result reads like "Error writing file \/tmp/a.iso\: No space left
    // on device".
    if (!state.errorReason.empty())
        text += ": " + state.errorReason;
    return text;
}

} // namespace quillmere::image
