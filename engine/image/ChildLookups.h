#pragma once
// Looks up the children of a large open folder (fstatat relative to the folder) on a few threads,
// one batch ahead of the walk, so that the kernel's lookups of a folder of many thousands of
// files overlap the building of the tree. The answers come out in the order of the names.

#include "image/FolderNames.h"

#include <array>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace quillmere::image {

class TChildLookups
{
public:
    struct Lookup
    {
        int result; // as fstatat returns it
        int error;  // errno when result is not 0
        struct stat info;
    };

    // Folders with fewer children are looked up in turn: threads would cost more than they save.
    static constexpr size_t kFewestChildren = 1024;

    // names must outlive the lookups; follow chooses stat over lstat.
    TChildLookups(int folderFd, const TFolderNames& names, bool follow);
    ~TChildLookups(); // waits for the lookups under way
    TChildLookups(const TChildLookups&) = delete;
    TChildLookups& operator=(const TChildLookups&) = delete;

    // The answer for names[index]; indexes are asked for in ascending order.
    const Lookup& At(size_t index);

private:
    static constexpr size_t kBatch = 4096;
    void Start(size_t batch);
    void Finish();

    int m_folderFd;
    const TFolderNames& m_names;
    int m_flags;
    size_t m_current = 0; // the batch At reads from
    std::array<std::vector<Lookup>, 2> m_buffers;
    std::vector<std::thread> m_helpers;
};

} // namespace quillmere::image
