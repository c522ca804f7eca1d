#pragma once
// Removing the program's temporary files. Only folders the program owns are emptied (its temp
// folder and its own wave folder); a wave folder the user chose is never swept, there only the
// files this run created are deleted (WavTempFolder).

#include "core/AppFolders.h"

#include <filesystem>
#include <string_view>

namespace quillmere {

// Deletes the files directly in the folder whose names end with the suffix ("" for all), never
// sub-folders; nothing happens unless the folder is one of the program's own. Returns how many
// files were deleted.
size_t CleanOwnFolder(const AppFolders& folders, const std::filesystem::path& folder,
                      std::string_view suffix);

} // namespace quillmere
