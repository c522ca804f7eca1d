#pragma once
// A compilation tree put together by hand for the tests that drive the UDF bridge alone: folders
// and files with the names, sizes and data addresses a test gives, listed in the order they are
// added, every entry dated at one clock time.

#include "image/EngineTypes.h"

#include <deque>
#include <string>

namespace quillmere::test {

class UdfTestTree
{
public:
    explicit UdfTestTree(const image::TSystemTime& time = {2026, 12, 5, 18, 9, 0, 0, 0})
        : m_time(time)
    {
    }
    UdfTestTree(const UdfTestTree&) = delete;
    UdfTestTree& operator=(const UdfTestTree&) = delete;

    image::TDirEntry& Root() { return m_root; }

    image::TDirEntry& Folder(image::TDirEntry& parent, const std::u16string& name)
    {
        image::TDirEntry& folder = m_folders.emplace_back();
        folder.parent = &parent;
        folder.longName = name;
        image::TFileEntry& entry = Append(parent, name);
        entry.attributes = image::kAttributeDirectory;
        entry.directory = &folder;
        folder.folderEntry = &entry;
        return folder;
    }

    image::TFileEntry& File(image::TDirEntry& parent, const std::u16string& name, uint64_t size,
                            uint32_t dataAddress, bool imported = false)
    {
        image::TFileEntry& entry = Append(parent, name);
        entry.size = size;
        entry.dataAddress = dataAddress;
        entry.imported = imported;
        return entry;
    }

private:
    image::TFileEntry& Append(image::TDirEntry& parent, const std::u16string& name)
    {
        image::TFileEntry& entry = m_entries.emplace_back();
        entry.longName = name;
        entry.modificationTime = m_time;
        (parent.lastEntry ? parent.lastEntry->next : parent.firstEntry) = &entry;
        parent.lastEntry = &entry;
        return entry;
    }

    image::TSystemTime m_time;
    image::TDirEntry m_root;
    std::deque<image::TDirEntry> m_folders;
    std::deque<image::TFileEntry> m_entries;
};

} // namespace quillmere::test
