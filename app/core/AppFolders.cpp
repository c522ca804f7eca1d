/*
 * Picks one of two folder layouts from a single write test on the executable's folder and fills an
 * AppFolders with the resulting paths. Nothing is created here; the paths may name folders that do
 * not exist yet.
 */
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

AppFolders ResolveAppFolders(const std::filesystem::path& executableFolder)
{
    AppFolders folders;
    folders.programFolder = executableFolder;
    // access() checks against the real user id. A missing folder fails the test too and so counts
    // as installed. This one answer selects every path below except programFolder, which is the
    // executable's folder either way.
    folders.portable = ::access(executableFolder.c_str(), W_OK) == 0;
    if (folders.portable) {
        folders.configFile = executableFolder / kConfigFileName;
        folders.languagesFolder = executableFolder / "languages";
        folders.tempFolder = executableFolder / "temp";
        folders.queueFolder = executableFolder / "queue";
        folders.wavFolder = executableFolder / "wav";
        return folders;
    }
    folders.configFile = StandardFolder(QStandardPaths::GenericConfigLocation) / kConfigFileName;
    folders.languagesFolder = StandardFolder(QStandardPaths::GenericDataLocation) / "languages";
    const std::filesystem::path cache = StandardFolder(QStandardPaths::GenericCacheLocation);
    folders.tempFolder = cache / "temp";
    folders.queueFolder = cache / "queue";
    folders.wavFolder = cache / "wav";
    return folders;
}

} // namespace quillmere
