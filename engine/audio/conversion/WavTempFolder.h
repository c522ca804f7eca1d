#pragma once
// The folder the converted WAVE files are written to. It may be a folder of the user's own, so
// the program keeps a record of the files it created there and deletes those alone, and it never
// writes over a file that is already there: every output gets a name of its own.

#include "common/Result.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace quillmere::conversion {

struct CreatedWav
{
    std::filesystem::path path;
    int descriptor = -1; // open for writing; the caller closes it
};

class WavTempFolder
{
public:
    explicit WavTempFolder(std::filesystem::path folder);

    const std::filesystem::path& Folder() const { return m_folder; }

    // Creates a new, empty file "<stem>.wav", or "<stem> (2).wav" and so on when that name is
    // taken, and records it. The folder is created when it does not exist.
    Result<CreatedWav> Create(std::string_view stem);

    // Closes a file made by Create once it is written, noting what it then is (size and time
    // of change) so that a file put in its place later is told apart. Fails when closing fails.
    Status Close(const CreatedWav& file);

    // Deletes one file this folder created (a failed conversion) and forgets it.
    bool Remove(const std::filesystem::path& path);

    // Deletes every file recorded that is still the file written (same device, inode, size and
    // time of change); files the user put there, or replaced ours with, stay. Returns how many were
    // deleted.
    size_t DeleteCreatedFiles();

    std::vector<std::filesystem::path> CreatedFiles() const;

private:
    struct Record
    {
        std::filesystem::path path;
        uint64_t device = 0;
        uint64_t inode = 0;
        uint64_t size = 0;
        int64_t changedNanoseconds = 0;
    };
    static Record Describe(const std::filesystem::path& path, const struct stat& info);
    static bool StillOurs(const Record& record);

    std::filesystem::path m_folder;
    mutable std::mutex m_mutex;
    std::vector<Record> m_created;
};

// The stem cut so that "<stem> (NNNN).wav" fits a file name (255 bytes), at a UTF-8 character
// boundary; an empty stem becomes "track".
std::string OutputStem(std::string_view stem);

} // namespace quillmere::conversion
