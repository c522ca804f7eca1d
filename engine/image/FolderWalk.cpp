#include "image/FolderWalk.h"

#include "image/ChildLookups.h"
#include "image/CompilationTree.h"
#include "image/DiscNames.h"
#include "image/TextCodec.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace quillmere::image {

namespace {

// Folders deeper than this are listed and closed before their subfolders are walked.
constexpr size_t kDeepestOpenFolder = 64;

std::u16string DiscPathOf(std::u16string_view parent, std::u16string_view name)
{
    std::u16string path(parent);
    if (path.empty() || path.back() != u'\\')
        path += u'\\';
    return path + std::u16string(name);
}

Status Refuse(const std::string& path, const std::string& reason)
{
    return MakeError(ErrorKind::InvalidInput, path + ": " + reason);
}

std::u16string CaseTail(uint32_t number)
{
    std::u16string tail = u"~";
    for (char c : std::to_string(number))
        tail.push_back(char16_t(c));
    return tail;
}

// The source's own name bytes, kept only where they are not the long name in UTF-8 (bytes that
// are not UTF-8, a name cut to fit, a handler's rename): Rock Ridge records the long name
// otherwise, and most entries need not hold their name twice.
void SetPosixName(TFileEntry& entry, std::string_view posixName)
{
    entry.SetPosixName(Utf16ToUtf8(entry.longName) == posixName ? std::string_view() : posixName);
}

} // namespace

std::u16string FitLongName(std::u16string_view name,
                           const std::function<bool(const std::u16string&)>& taken)
{
    for (uint32_t number = 0;; ++number) {
        std::u16string candidate =
            FitName(name, kLongestLongName, number ? CaseTail(number) : std::u16string());
        if (!taken(FoldCase(candidate)))
            return candidate;
    }
}

TFolderWalk::TFolderWalk(TEngineState& state, TFolderWalkOptions options, TFolderWalkNote note)
    : m_state(state), m_options(options), m_note(std::move(note)),
      m_entriesBefore(state.fileTable.size()), m_foldersBefore(state.directoryTableA.size())
{
}

size_t TFolderWalk::FoldersAdded() const
{
    return m_state.directoryTableA.size() - m_foldersBefore;
}

size_t TFolderWalk::FilesAdded() const
{
    // Every folder but the root also has an entry in the file table.
    return m_state.fileTable.size() - m_entriesBefore - FoldersAdded();
}

void SetPosixAttributes(TFileEntry& entry, const struct stat& info)
{
    TPosixAttributes& posix = entry.posix;
    posix = TPosixAttributes{};
    posix.known = true;
    posix.mode = uint32_t(info.st_mode);
    posix.links = uint32_t(info.st_nlink);
    posix.uid = uint32_t(info.st_uid);
    posix.gid = uint32_t(info.st_gid);
    posix.modificationTime = int64_t(info.st_mtim.tv_sec);
    posix.accessTime = int64_t(info.st_atim.tv_sec);
    posix.changeTime = int64_t(info.st_ctim.tv_sec);
    posix.modificationNanoseconds = uint32_t(info.st_mtim.tv_nsec);
    posix.accessNanoseconds = uint32_t(info.st_atim.tv_nsec);
    posix.changeNanoseconds = uint32_t(info.st_ctim.tv_nsec);
    // Only a file of several links can share its extent with another entry.
    if (!S_ISDIR(info.st_mode) && info.st_nlink > 1)
        entry.SetHardLinkIdentity(THardLinkIdentity{uint64_t(info.st_dev), uint64_t(info.st_ino)});
    else
        entry.SetHardLinkIdentity(std::nullopt);
}

Result<TFileEntry*> AddLinkEntry(TEngineState& state, std::u16string_view parent,
                                 const std::string& source, std::u16string name,
                                 const struct stat& info, std::string_view posixName)
{
    std::string target(size_t(PATH_MAX), '\0');
    const ssize_t length = ::readlink(source.c_str(), target.data(), target.size());
    if (length < 0)
        return Refuse(source, std::strerror(errno)).GetError();
    target.resize(size_t(length));
    TDirEntry* directory = FindDirectory(state, parent);
    if (!directory)
        return Refuse(source, "its disc folder is missing").GetError();
    TFindData findData;
    findData.attributes = kAttributeArchive;
    findData.lastWriteTime = int64_t(info.st_mtim.tv_sec);
    findData.fileName = name;
    TFileEntry* entry = AddEntry(state, *directory, findData, nullptr);
    if (!entry)
        return Refuse(source, "cannot be recorded").GetError();
    if (entry == kInsertSkipped)
        return entry;
    if (entry->IsFolder() || (entry->hasSourcePath && entry->SourcePath() != source))
        return Refuse(source, "another entry of the same name is already in that disc folder")
            .GetError();
    SetPosixAttributes(*entry, info);
    SetPosixName(*entry, posixName);
    entry->SetLinkTarget(target.empty() ? std::string_view(".") : std::string_view(target));
    return entry;
}

Status TFolderWalk::AddLink(std::u16string_view parent, const std::string& source,
                            std::u16string name, const struct stat& info,
                            std::string_view posixName)
{
    auto entry = AddLinkEntry(m_state, parent, source, std::move(name), info, posixName);
    if (!entry)
        return entry.GetError();
    if (*entry == kInsertSkipped && m_note)
        m_note(source, "left out by the add-file handler");
    return {};
}

Status TFolderWalk::AddFile(std::u16string_view parent, const std::string& source,
                            std::u16string name, const struct stat& info,
                            std::string_view posixName)
{
    TFileEntry* entry = InsertFile(m_state, parent, source, info, u"", name, m_state.onAddFile);
    if (!entry)
        return Refuse(source, "cannot be read (it vanished or its folder is missing)");
    if (entry == kInsertSkipped) {
        if (m_note)
            m_note(source, "left out by the add-file handler");
        return {};
    }
    if (entry->IsFolder())
        return Refuse(source, "a folder of the same name is already in that disc folder");
    if (const std::string held = entry->SourcePath(); held != source) {
        if (entry->longName == name)
            return Refuse(source, "has the same name as " + held +
                                      ", and one disc folder cannot hold both");
        return Refuse(source, "its name differs only in case from " + held +
                                  ", and one disc folder cannot hold both");
    }
    SetPosixAttributes(*entry, info);
    SetPosixName(*entry, posixName);
    return {};
}

Status TFolderWalk::AddFolder(std::u16string_view parent, const std::string& source,
                              std::u16string name, const struct stat& info,
                              std::string_view posixName)
{
    const auto identity = std::make_pair(info.st_dev, info.st_ino);
    if (std::find(m_ancestors.begin(), m_ancestors.end(), identity) != m_ancestors.end()) {
        if (m_note)
            m_note(source, "a symbolic link loop, left out");
        return {};
    }
    TDirEntry* directory = CreateFolder(m_state, parent, name);
    if (!directory)
        return Refuse(source, "a file of the same name is already in that disc folder");
    if (directory->longName != name)
        return Refuse(source, "its name differs only in case from another folder, and one disc "
                              "folder cannot hold both");
    if (directory->folderEntry) {
        SetPosixAttributes(*directory->folderEntry, info);
        SetPosixName(*directory->folderEntry, posixName);
    }

    DIR* folder = ::opendir(source.c_str());
    if (!folder)
        return Refuse(source, std::strerror(errno));
    TFolderNames names;
    errno = 0;
    while (const dirent* item = ::readdir(folder)) {
        const std::string_view child = item->d_name;
        if (child == "." || child == "..")
            continue;
        if (m_options.excludeHidden && child.front() == '.')
            continue;
        names.Add(child);
    }
    const int readError = errno;
    if (readError) {
        ::closedir(folder);
        return Refuse(source, std::strerror(readError));
    }
    // The children are looked up relative to the open folder rather than by their full paths,
    // which saves walking the path once per child. Far down a deep tree the folder is closed
    // before its subfolders are walked, so that the open folders stay few.
    if (m_ancestors.size() >= kDeepestOpenFolder) {
        ::closedir(folder);
        folder = nullptr;
    }
    struct FolderCloser
    {
        DIR*& folder;
        ~FolderCloser()
        {
            if (folder)
                ::closedir(folder);
        }
    } closer{folder};
    auto statChild = [&](const std::string& childPath, const char* child, struct stat& childInfo,
                         bool follow) {
        if (folder)
            return ::fstatat(::dirfd(folder), child, &childInfo,
                             follow ? 0 : AT_SYMLINK_NOFOLLOW);
        return follow ? ::stat(childPath.c_str(), &childInfo)
                      : ::lstat(childPath.c_str(), &childInfo);
    };
    // Sorted, so that the same folder gives the same image.
    names.Sort();
    // The first lookup of every child: lstat when links are kept, else stat. A large folder's
    // children are looked up ahead on other threads.
    std::optional<TChildLookups> lookups;
    if (folder && names.size() >= TChildLookups::kFewestChildren)
        lookups.emplace(::dirfd(folder), names, !m_options.keepLinks);
    auto firstLookup = [&](size_t index, const std::string& childPath, struct stat& childInfo) {
        if (!lookups)
            return statChild(childPath, names.CString(index), childInfo, !m_options.keepLinks);
        const TChildLookups::Lookup& lookup = lookups->At(index);
        childInfo = lookup.info;
        errno = lookup.error;
        return lookup.result;
    };

    // Names longer than the compilation holds are cut so that they repeat neither a name of
    // this folder nor one cut before them. Only the folder's own names count, so that walking
    // the same folder again gives the same names (and adds nothing). A name has no more UTF-16
    // units than UTF-8 bytes: only longer byte strings can be too long.
    std::unordered_set<std::u16string> taken;
    bool anyTooLong = false;
    for (size_t index = 0; index < names.size() && !anyTooLong; ++index)
        anyTooLong = names[index].size() > kLongestLongName &&
                     Utf8ToUtf16(names[index]).size() > kLongestLongName;
    // Only a folder with a name to cut needs the set.
    if (anyTooLong)
        for (size_t index = 0; index < names.size(); ++index)
            if (std::u16string wide = Utf8ToUtf16(names[index]); wide.size() <= kLongestLongName)
                taken.insert(FoldCase(wide));

    m_ancestors.push_back(identity);
    const std::u16string discPath = DiscPathOf(parent, name);
    Status status;
    for (size_t index = 0; index < names.size() && status; ++index) {
        const std::string_view nameBytes = names[index];
        const std::string childPath = source + "/" + std::string(nameBytes);
        std::u16string childName = Utf8ToUtf16(nameBytes);
        if (nameBytes.find('\\') != std::string_view::npos) {
            // "\" separates the components of a path inside the compilation.
            status = Refuse(childPath, "a name with a backslash cannot be recorded on a disc");
            break;
        }
        struct stat info
        {
        };
        int looked = firstLookup(index, childPath, info);
        if (m_options.keepLinks && looked == 0 && S_ISLNK(info.st_mode)) {
            if (childName.size() > kLongestLongName) {
                childName = FitLongName(childName, [&](const std::u16string& folded) {
                    return taken.count(folded) != 0;
                });
                taken.insert(FoldCase(childName));
            }
            status = AddLink(discPath, childPath, std::move(childName), info, nameBytes);
            continue;
        }
        // A child that is no link gives lstat's answer for stat's.
        if (m_options.keepLinks && looked != 0)
            looked = statChild(childPath, names.CString(index), info, true);
        if (looked != 0) {
            const int error = errno;
            struct stat link
            {
            };
            if (statChild(childPath, names.CString(index), link, false) == 0 &&
                S_ISLNK(link.st_mode)) {
                if (m_note)
                    m_note(childPath, std::string("a symbolic link whose target cannot be reached (") +
                                          std::strerror(error) + "), left out");
                continue;
            }
            status = Refuse(childPath, std::strerror(error));
            break;
        }
        if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode)) {
            if (m_note)
                m_note(childPath, "not a regular file, left out");
            continue;
        }
        if (childName.size() > kLongestLongName) {
            childName = FitLongName(childName, [&](const std::u16string& folded) {
                return taken.count(folded) != 0;
            });
            taken.insert(FoldCase(childName));
            if (m_note)
                m_note(childPath, "the name is longer than " + std::to_string(kLongestLongName) +
                                      " characters; recorded as " + Utf16ToUtf8(childName));
        }
        if (S_ISDIR(info.st_mode))
            status = AddFolder(discPath, childPath, std::move(childName), info, nameBytes);
        else
            status = AddFile(discPath, childPath, std::move(childName), info, nameBytes);
    }
    m_ancestors.pop_back();
    return status;
}

Status TFolderWalk::Add(std::u16string_view parentPath, const std::string& path)
{
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) != 0)
        return Refuse(path, std::strerror(errno));
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    std::string base = trimmed.substr(trimmed.find_last_of('/') + 1);
    if (base.empty() || base == "." || base == "..") {
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) == nullptr)
            return Refuse(path, std::strerror(errno));
        const std::string full = resolved;
        base = full.substr(full.find_last_of('/') + 1);
        if (base.empty())
            return Refuse(path, "the file system root has no name to give its folder on the disc");
    }
    if (base.find('\\') != std::string::npos)
        return Refuse(path, "a name with a backslash cannot be recorded on a disc");
    if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode))
        return Refuse(path, "not a regular file or folder");

    std::u16string name = Utf8ToUtf16(base);
    if (name.size() > kLongestLongName) {
        name = FitLongName(name, [](const std::u16string&) { return false; });
        if (m_note)
            m_note(path, "the name is longer than " + std::to_string(kLongestLongName) +
                             " characters; recorded as " + Utf16ToUtf8(name));
    }
    if (S_ISDIR(info.st_mode))
        return AddFolder(parentPath, trimmed, std::move(name), info, base);
    return AddFile(parentPath, trimmed, std::move(name), info, base);
}

} // namespace quillmere::image
