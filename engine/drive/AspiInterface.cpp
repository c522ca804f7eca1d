/*
 * Builds the pair of entry points through which commands are sent, works out which library to open
 * when none is configured, and turns the asynchronous send into a blocking call. The wait rests on
 * the block itself: byte 0 tells the command type and byte 1 is the status shared with the layer.
 */
#include "drive/AspiInterface.h"

#include "drive/PassThrough.h"
#include "drive/RequestBlock.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace quillmere::drive {

AspiInterface MakeAspiInterface(std::string name, std::function<uint32_t()> getSupportInfo,
                                std::function<uint32_t(void*)> sendCommand)
{
    AspiInterface aspi;
    aspi.name = std::move(name);
    aspi.getSupportInfo = std::move(getSupportInfo);
    aspi.sendCommand = std::move(sendCommand);
    return aspi;
}

std::string ExecutableDirectory()
{
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : executable.parent_path().string();
}

std::string DefaultAspiLibraryPath(const std::string& configuredPath)
{
    if (!configuredPath.empty())
        return configuredPath;
    const std::filesystem::path directory = ExecutableDirectory();
    const auto buildTree = directory / ".." / "vdrive" / kVirtualRecorderLibrary;
    const auto installed = directory / ".." / "lib" / "quillmere" / kVirtualRecorderLibrary;
    std::error_code error;
    // Without a known executable folder the build-tree path would be relative to the working
    // directory, so it is not tried.
    if (!directory.empty() && std::filesystem::exists(buildTree, error))
        return buildTree.lexically_normal().string();
    return installed.lexically_normal().string();
}

uint8_t SendAndWait(const AspiInterface& aspi, void* block, uint32_t timeoutSeconds)
{
    auto* bytes = static_cast<uint8_t*>(block);
    const uint32_t sent = aspi.sendCommand(block);
    if (sent != kSrbStatusPending) {
        // A layer may return a final status without writing it to the block; it is then copied
        // into byte 1, so the block and the return value agree.
        if (bytes[1] == kSrbStatusPending)
            bytes[1] = uint8_t(sent);
        return bytes[1];
    }
    // The layer may complete the block from another thread, so the byte is read atomically on each
    // pass.
    std::atomic_ref<uint8_t> status(bytes[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    auto pause = std::chrono::microseconds(50);
    while (status.load(std::memory_order_acquire) == kSrbStatusPending) {
        if (std::chrono::steady_clock::now() >= deadline) {
            // The adapter status belongs to the execute block's layout, so other block types get
            // only the error status.
            if (bytes[0] == kSrbCommandExecute)
                static_cast<SRB_ExecSCSICmd*>(block)->SRB_HaStat = kAdapterCommandTimeout;
            status.store(kSrbStatusError);
            break;
        }
        std::this_thread::sleep_for(pause);
        // Doubles from 50 microseconds up to 12.8 ms, then stays at 20 ms: short commands return
        // quickly and long ones cost few wake-ups.
        pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(20));
    }
    return status.load(std::memory_order_acquire);
}

} // namespace quillmere::drive
