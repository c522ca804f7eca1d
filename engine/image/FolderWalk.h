#pragma once
// Adding local files and folders to the compilation: a folder with everything below it, in name
// order, symbolic links followed. Hidden files (names beginning with ".") are recorded like any
// other unless the caller asks to leave them out; only "." and ".." are always skipped.

#include "common/Result.h"
#include "image/EngineState.h"

#include <functional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace quillmere::image {

struct TFolderWalkOptions
{
    bool excludeHidden = false;
    // Record symbolic links as links (Rock Ridge SL) instead of following them.
    bool keepLinks = false;
};

// An entry left out or renamed; the walk goes on after it.
using TFolderWalkNote = std::function<void(const std::string& path, const std::string& text)>;

class TFolderWalk
{
public:
    TFolderWalk(TEngineState& state, TFolderWalkOptions options, TFolderWalkNote note);

    // Adds a file, or a folder with everything below it, to the compilation folder parentPath
    // ("\" for the root). The error names the first entry that stops the compilation. A path
    // already added (given twice, or reached twice) adds nothing the second time.
    Status Add(std::u16string_view parentPath, const std::string& path);

    // Entries new to the compilation since the walk was made.
    size_t FilesAdded() const;
    size_t FoldersAdded() const;

private:
    Status AddFile(std::u16string_view parent, const std::string& source, std::u16string name,
                   const struct stat& info, std::string_view posixName);
    Status AddFolder(std::u16string_view parent, const std::string& source, std::u16string name,
                     const struct stat& info, std::string_view posixName);
    Status AddLink(std::u16string_view parent, const std::string& source, std::u16string name,
                   const struct stat& info, std::string_view posixName);

    TEngineState& m_state;
    TFolderWalkOptions m_options;
    TFolderWalkNote m_note;
    std::vector<std::pair<dev_t, ino_t>> m_ancestors;
    size_t m_entriesBefore;
    size_t m_foldersBefore;
};

// Sets the attributes Rock Ridge records of a source, from its stat (lstat for a link), and for
// a file of several hard links what tells them apart.
void SetPosixAttributes(TFileEntry& entry, const struct stat& info);

// Records the symbolic link at source (info: its lstat) as a link named name in the compilation
// folder parentPath. kInsertSkipped when the add-file handler left it out.
Result<TFileEntry*> AddLinkEntry(TEngineState& state, std::u16string_view parentPath,
                                 const std::string& source, std::u16string name,
                                 const struct stat& info, std::string_view posixName);

// A name the compilation cannot hold whole (more than kLongestLongName code units, as Linux
// allows up to 255 bytes) cut to that length keeping its extension, with a "~N" tail where the
// cut would repeat a name of taken (case-folded names of the folder).
std::u16string FitLongName(std::u16string_view name,
                           const std::function<bool(const std::u16string&)>& taken);

} // namespace quillmere::image
