#include "ProgramFolders.h"

#include <cstdlib>
#include <system_error>

namespace quillmere {

AppFolders ProgramFolders(const std::filesystem::path& executableFolder)
{
    const char* home = std::getenv(kHomeVariable);
    if (!home || !*home)
        return ResolveAppFolders(executableFolder);
    return PortableAppFolders(std::filesystem::absolute(home));
}

Status CreateProgramFolders(const AppFolders& folders)
{
    for (const std::filesystem::path& folder :
         {folders.configFile.parent_path(), folders.languagesFolder, folders.tempFolder,
          folders.queueFolder, folders.wavFolder}) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error)
            return MakeError(ErrorKind::Io, "cannot create the folder " + folder.string() + ": " +
                                            error.message());
    }
    return {};
}

} // namespace quillmere
