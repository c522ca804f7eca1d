#include "FolderCleaning.h"

#include <system_error>

namespace quillmere {
namespace {

bool SameFolder(const std::filesystem::path& a, const std::filesystem::path& b)
{
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

bool EndsWithIgnoringCase(const std::string& name, std::string_view suffix)
{
    if (name.size() < suffix.size())
        return false;
    for (size_t i = 0; i < suffix.size(); ++i) {
        const char a = name[name.size() - suffix.size() + i];
        if (std::tolower(static_cast<unsigned char>(a)) !=
            std::tolower(static_cast<unsigned char>(suffix[i])))
            return false;
    }
    return true;
}

} // namespace

size_t CleanOwnFolder(const AppFolders& folders, const std::filesystem::path& folder,
                      std::string_view suffix)
{
    if (!SameFolder(folder, folders.tempFolder) && !SameFolder(folder, folders.wavFolder))
        return 0;
    size_t deleted = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::error_code entryError;
        if (!entry.is_regular_file(entryError) || entry.is_symlink(entryError))
            continue;
        if (!EndsWithIgnoringCase(entry.path().filename().string(), suffix))
            continue;
        if (std::filesystem::remove(entry.path(), entryError))
            ++deleted;
    }
    return deleted;
}

} // namespace quillmere
