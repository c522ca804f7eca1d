#pragma once
// Where the program keeps its files. A portable install (the executable's folder is writable,
// as in a build tree) keeps everything beside the executable; an installed program (one in a
// `bin` folder with `../share/quillmere/languages` beside it, wherever the prefix is, writable
// or not) uses the per-user folders: configuration under $XDG_CONFIG_HOME/quillmere, language files under
// $XDG_DATA_HOME/quillmere/languages, temporary, queue and converted wave files under
// $XDG_CACHE_HOME/quillmere.

#include <filesystem>

namespace quillmere {

struct AppFolders
{
    bool portable = false;
    std::filesystem::path programFolder;   // the executable's folder
    std::filesystem::path configFile;      // "Quillmere.cfg"
    std::filesystem::path languagesFolder; // "languages/"
    std::filesystem::path tempFolder;      // "temp/"
    std::filesystem::path queueFolder;     // "queue/"
    std::filesystem::path wavFolder;       // "wav/", the default of the wave folder setting
};

// True for the layout `cmake --install` makes: PREFIX/bin beside PREFIX/share/quillmere/languages.
bool IsInstalledLayout(const std::filesystem::path& executableFolder);

AppFolders ResolveAppFolders(const std::filesystem::path& executableFolder);

// The portable layout: everything beside each other in one folder.
AppFolders PortableAppFolders(const std::filesystem::path& folder);

} // namespace quillmere
