#include "AppFolders.h"

#include "ConfigTable.h"

#include <QStandardPaths>
#include <unistd.h>

namespace quillmere {
namespace {

std::filesystem::path StandardFolder(QStandardPaths::StandardLocation location)
{
    return std::filesystem::path(QStandardPaths::writableLocation(location).toStdString()) /
           "quillmere";
}

} // namespace

AppFolders PortableAppFolders(const std::filesystem::path& folder)
{
    AppFolders folders;
    folders.portable = true;
    folders.programFolder = folder;
    folders.configFile = folder / kConfigFileName;
    folders.languagesFolder = folder / "languages";
    folders.tempFolder = folder / "temp";
    folders.queueFolder = folder / "queue";
    folders.wavFolder = folder / "wav";
    return folders;
}

bool IsInstalledLayout(const std::filesystem::path& executableFolder)
{
    std::error_code error;
    return executableFolder.filename() == "bin" &&
           std::filesystem::is_directory(
               executableFolder.parent_path() / "share" / "quillmere" / "languages", error);
}

AppFolders ResolveAppFolders(const std::filesystem::path& executableFolder)
{
    if (!IsInstalledLayout(executableFolder) && ::access(executableFolder.c_str(), W_OK) == 0)
        return PortableAppFolders(executableFolder);
    AppFolders folders;
    folders.programFolder = executableFolder;
    folders.configFile = StandardFolder(QStandardPaths::GenericConfigLocation) / kConfigFileName;
    folders.languagesFolder = StandardFolder(QStandardPaths::GenericDataLocation) / "languages";
    const std::filesystem::path cache = StandardFolder(QStandardPaths::GenericCacheLocation);
    folders.tempFolder = cache / "temp";
    folders.queueFolder = cache / "queue";
    folders.wavFolder = cache / "wav";
    return folders;
}

} // namespace quillmere
