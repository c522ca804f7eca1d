#pragma once
// The window program's folders: QUILLMERE_HOME, when set, holds everything (configuration,
// languages, temp, queue, wav) as a portable install does, so that tests and demonstrations
// keep their own configuration; otherwise the executable's folder decides (portable or the
// per-user folders).

#include "core/AppFolders.h"
#include "common/Result.h"

namespace quillmere {

inline constexpr const char* kHomeVariable = "QUILLMERE_HOME";

AppFolders ProgramFolders(const std::filesystem::path& executableFolder);

// Creates the folders that are missing (configuration folder, languages, temp, queue, wav).
Status CreateProgramFolders(const AppFolders& folders);

} // namespace quillmere
