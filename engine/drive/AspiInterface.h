#pragma once
// An ASPI-style layer: the two entry points GetASPI32SupportInfo and SendASPI32Command, from a
// shared library opened with dlopen, from the built-in emulation, or from any pair of callables
// (the virtual recorder running in the same process, in tests).

#include "common/Result.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quillmere::drive {

struct AspiInterface
{
    std::string name;
    std::function<uint32_t()> getSupportInfo;
    std::function<uint32_t(void*)> sendCommand;
    std::shared_ptr<void> owner; // keeps the library or the emulation alive

    explicit operator bool() const { return getSupportInfo && sendCommand; }
};

AspiInterface MakeAspiInterface(std::string name, std::function<uint32_t()> getSupportInfo,
                                std::function<uint32_t(void*)> sendCommand);

// Opens a shared library exporting the two C entry points. The error names the library and
// what is missing.
Result<AspiInterface> OpenAspiLibrary(const std::string& path);

// File name of the virtual recorder's library.
constexpr const char* kVirtualRecorderLibrary = "libquillmere-vdrive.so";

// The library used when none is named: the configured path when given; else the virtual
// recorder beside the executable's build tree (../vdrive/); else the installed one
// ($ORIGIN/../lib/quillmere/). Returns the installed path when neither exists.
std::string DefaultAspiLibraryPath(const std::string& configuredPath = "");

// Folder of the running executable ("" when it cannot be told).
std::string ExecutableDirectory();

// Sends one block and waits for its status byte (offset 1 of every ASPI block) to leave 0
// (pending), polling as ASPI allows. A layer that leaves a command pending longer than
// timeoutSeconds gets its block marked failed with a command time-out. Returns the status.
uint8_t SendAndWait(const AspiInterface& aspi, void* block, uint32_t timeoutSeconds);

} // namespace quillmere::drive
