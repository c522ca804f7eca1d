#pragma once
// The compilation tree: what a data disc will hold, filled through the recorder component.
// Paths inside the compilation are wide strings whose components are separated by "\"; "\" or
// the empty string is the root.

#include "image/EngineState.h"

#include <string>
#include <string_view>
#include <sys/stat.h>

namespace quillmere::image {

// InsertFile's result when the add-file handler skipped the entry or its name is too long.
inline TFileEntry* const kInsertSkipped = reinterpret_cast<TFileEntry*>(uintptr_t{1});

void ClearCompilation(TEngineState& state);
TDirEntry* CreateFolder(TEngineState& state, std::u16string_view parentPath,
                        std::u16string_view name);
// Reads the find data of sourcePath (symbolic links followed). Null when the source or the
// destination folder does not exist, kInsertSkipped when skipped or the name is too long.
TFileEntry* InsertFile(TEngineState& state, std::u16string_view destinationPath,
                       const std::string& sourcePath, std::u16string_view shortName,
                       std::u16string_view longName, TAddFileEvent onAddFile = {});
// The same with the source's stat already taken (a folder walk has it from listing the folder).
TFileEntry* InsertFile(TEngineState& state, std::u16string_view destinationPath,
                       const std::string& sourcePath, const struct stat& info,
                       std::u16string_view shortName, std::u16string_view longName,
                       TAddFileEvent onAddFile = {});

// The shared steps, also used by session import: folder creation under a known parent and the
// insertion of one entry. sourcePath null for folders and imported entries; importedAddress is
// the sector of imported data, or negative for entries read from the local file system.
TDirEntry* AddFolder(TEngineState& state, TDirEntry& parent, TFindData findData);
TFileEntry* AddEntry(TEngineState& state, TDirEntry& directory, TFindData findData,
                     const std::string* sourcePath, int64_t importedAddress = -1);

TDirEntry* FindDirectory(const TEngineState& state, std::u16string_view path);
TFileEntry* FindEntry(const TDirEntry& directory, std::u16string_view longName);

int32_t FileCount(const TEngineState& state);
int32_t FolderCount(const TEngineState& state);
std::string FileSourcePath(const TEngineState& state, int32_t index);
std::u16string FileName(const TEngineState& state, int32_t index);

// Reads a local file's find data; false when it does not exist.
bool ReadFindData(const std::string& path, TFindData& findData);

} // namespace quillmere::image
