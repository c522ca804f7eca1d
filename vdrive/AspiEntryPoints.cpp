// The two C entry points of libquillmere-vdrive.so, which the drive layer loads with dlopen like
// any ASPI-style library. The drive's state folder is QUILLMERE_VDRIVE_DIR or the per-user data
// folder, opened on the first call.

#include "VirtualRecorder.h"
#include "drive/RequestBlock.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <type_traits>

namespace {

using quillmere::vdrive::VirtualRecorder;

VirtualRecorder* Recorder()
{
    static std::once_flag once;
    static std::unique_ptr<VirtualRecorder> recorder;
    std::call_once(once, [] {
        auto opened = VirtualRecorder::Open(VirtualRecorder::DefaultFolder());
        if (opened)
            recorder = std::move(*opened);
        else
            std::fprintf(stderr, "libquillmere-vdrive: %s\n", opened.GetError().message.c_str());
    });
    return recorder.get();
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) uint32_t GetASPI32SupportInfo()
{
    VirtualRecorder* recorder = Recorder();
    // No state folder: no host adapter (SS_NO_ADAPTERS in bits 15-8).
    return recorder ? recorder->SupportInfo() : 0xE800;
}

__attribute__((visibility("default"))) uint32_t SendASPI32Command(void* requestBlock)
{
    VirtualRecorder* recorder = Recorder();
    if (!recorder) {
        if (requestBlock)
            static_cast<uint8_t*>(requestBlock)[1] = quillmere::drive::kSrbStatusError;
        return quillmere::drive::kSrbStatusError;
    }
    return recorder->SendCommand(requestBlock);
}

} // extern "C"

// The library's entry points must keep the drive layer's signatures.
static_assert(std::is_same_v<decltype(&GetASPI32SupportInfo), GetASPI32SupportInfoFunction>);
static_assert(std::is_same_v<decltype(&SendASPI32Command), SendASPI32CommandFunction>);
