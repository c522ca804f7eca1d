/*
 * Finds and loads the shared library that holds the audio commands. The candidate paths are worked
 * out from the executable's own location, not from the current folder. The first call does the
 * work, and later calls repeat its result and message from function statics.
 */
#include "AudioModule.h"

#include <dlfcn.h>
#include <filesystem>
#include <system_error>
#include <vector>

namespace quillmere::cli {

namespace {

constexpr const char* kModuleName = "quillmere-cli-audio.so";

// Beside the executable (the build tree), then the installed place.
std::vector<std::filesystem::path> ModuleCandidates()
{
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    const auto folder = executable.parent_path();
    return {folder / kModuleName, folder / ".." / "lib" / "quillmere" / kModuleName};
}

} // namespace

bool LoadAudioModule(std::string& error)
{
    static bool loaded = false;
    static std::string loadError;
    static bool tried = false;
    if (tried) {
        error = loadError;
        return loaded;
    }
    tried = true;
    const auto candidates = ModuleCandidates();
    for (const auto& candidate : candidates) {
        std::error_code existsError;
        if (!std::filesystem::exists(candidate, existsError))
            continue;
        // RTLD_GLOBAL is not needed: the module finds the registry in the executable.
        if (dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            // The handle is not kept or closed, so the module stays mapped and the commands it
            // registered can still be called.
            loaded = true;
            return true;
        }
        // The first candidate that exists decides: when dlopen refuses it, the second place is not
        // tried.
        loadError = dlerror();
        error = loadError;
        return false;
    }
    loadError =
        std::string(kModuleName) + " was not found beside the program or in ../lib/quillmere";
    error = loadError;
    return false;
}

} // namespace quillmere::cli
