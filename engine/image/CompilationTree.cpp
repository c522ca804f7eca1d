#include "image/CompilationTree.h"

#include "image/CacheThread.h"
#include "image/ImageFileWriter.h"
#include "image/TextCodec.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <sys/stat.h>

namespace quillmere::image {

namespace {

// Rounds toward minus infinity, where C++ division rounds toward zero: -100 / 15 gives -6 with
// remainder -10, so the result becomes -7.
int32_t FloorDivide(int32_t value, int32_t divisor)
{
    int32_t quotient = value / divisor;
    if ((value % divisor != 0) && ((value < 0) != (divisor < 0)))
        --quotient;
    return quotient;
}

// Copies Windows-1252 text into a 16-byte short-name field (at most 15 bytes and the zero).
uint8_t StoreShortName(std::array<char, 16>& field, std::string_view text)
{
    // Clearing the whole field first guarantees the terminating zero and removes the rest of a
    // longer earlier name.
    field.fill(0);
    const size_t length = std::min<size_t>(text.size(), field.size() - 1);
    std::memcpy(field.data(), text.data(), length);
    return uint8_t(length);
}

// Empty components are dropped, so "\A\\B\" gives A and B, and both "" and "\" give none. The
// views point into the caller's text and must not outlive it.
std::vector<std::u16string_view> SplitPath(std::u16string_view path)
{
    std::vector<std::u16string_view> components;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(u'\\', start);
        if (end == std::u16string_view::npos)
            end = path.size();
        if (end > start)
            components.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

} // namespace

// Breaks a count of seconds since 1970 into calendar fields without applying any zone; a caller
// that wants local time adds the offset beforehand.
TSystemTime SystemTimeFromUnix(int64_t seconds)
{
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    // Division rounds toward zero, so times before 1970 need a borrow: -1 becomes day -1 with
    // 86399 seconds, which is 1969-12-31 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Civil date from a day count (H. Hinnant's algorithm).
    const int64_t z = days + 719468;
    // An era is 400 years or 146097 days, counted from 1 March of year 0 so that a leap day falls
    // at the end of its year. Day 0 of Unix time gives z = 719468, era 4 and dayOfEra 135080, then
    // yearOfEra 369 and dayOfYear 306.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t dayOfEra = z - era * 146097;
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    const int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
    // Months are counted from March, so January and February are 10 and 11 and belong to the next
    // calendar year. In the example mp is 10, which gives January, and the year is 369 + 1600 + 1
    // = 1970.
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

    TSystemTime time;
    time.year = uint16_t(std::clamp<int64_t>(year, 0, 65535));
    time.month = uint16_t(month);
    time.day = uint16_t(day);
    // The 11 is 4 + 7: days % 7 can be as low as -6, and the extra week keeps the sum positive.
    // Day -1 gives 10 % 7 = 3, a Wednesday.
    time.dayOfWeek = uint16_t(((days % 7) + 11) % 7); // 1970-01-01 was a Thursday (4)
    time.hour = uint16_t(rest / 3600);
    time.minute = uint16_t(rest / 60 % 60);
    time.second = uint16_t(rest % 60);
    return time;
}

TEngineClock TEngineClock::System()
{
    TEngineClock clock;
    clock.nowUtc = [] { return int64_t(std::time(nullptr)); };
    clock.timeZone = [] {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        TTimeZoneInfo zone;
        // tm_gmtoff counts seconds east of UTC and already includes daylight saving, while bias
        // counts minutes west: 7200 becomes -120. The whole offset therefore goes into bias.
        zone.bias = int32_t(-local.tm_gmtoff / 60);
        return zone;
    };
    return clock;
}

// Both functions capture their values, so every call gives the same time and zone, which makes
// results that depend on the clock repeatable.
TEngineClock TEngineClock::Fixed(int64_t nowUtc, TTimeZoneInfo zone)
{
    TEngineClock clock;
    clock.nowUtc = [nowUtc] { return nowUtc; };
    clock.timeZone = [zone] { return zone; };
    return clock;
}

namespace {

void FillFindData(const struct stat& info, TFindData& findData)
{
    findData = TFindData{};
    if (S_ISDIR(info.st_mode)) {
        findData.attributes = kAttributeDirectory;
    } else {
        findData.attributes = kAttributeArchive;
        if (!(info.st_mode & S_IWUSR))
            findData.attributes |= kAttributeReadOnly;
    }
    findData.lastWriteTime = int64_t(info.st_mtime);
    const uint64_t size = S_ISREG(info.st_mode) ? uint64_t(info.st_size) : 0;
    findData.sizeHigh = uint32_t(size >> 32);
    findData.sizeLow = uint32_t(size);
}

} // namespace

bool ReadFindData(const std::string& path, TFindData& findData)
{
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) != 0)
        return false;
    FillFindData(info, findData);
    const size_t slash = path.find_last_of('/');
    findData.fileName = Utf8ToUtf16(slash == std::string::npos ? path : path.substr(slash + 1));
    return true;
}

void ClearCompilation(TEngineState& state)
{
    // A job still running reads the tree: stop it before the tree goes.
    if (state.cacheThread || state.imageWriter) {
        RaiseAbort(state);
        JoinJob(state);
    }
    state.fileTable.clear();
    state.entries.Clear();
    state.sourceFolders.clear();
    state.lastSourceFolder = nullptr;
    state.directoryTableB.clear();
    state.directoryTableA.clear();
    state.headerBuffer.clear();
    state.headerBuffer.shrink_to_fit();
    state.prepared = false;
    state.relocation.reset();

    auto root = std::make_unique<TDirEntry>();
    root->parent = root.get();
    root->shortNameLength = StoreShortName(root->shortName, "ROOT_DIR");
    state.root = root.get();
    state.directoryTableB.push_back(root.get());
    state.directoryTableA.push_back(std::move(root));
    state.bootImagePath.clear();
    state.bootImageSize = 0;

    const TTimeZoneInfo zone = state.clock.timeZone();
    const int32_t minutesEast = zone.daylightInEffect ? -zone.bias - zone.daylightBias : -zone.bias;
    state.gmtOffset = FloorDivide(minutesEast, 15);
    state.localOffsetMinutes = minutesEast;
}

TFileEntry* FindEntry(const TDirEntry& directory, std::u16string_view longName)
{
    return directory.nameIndex.Find(longName);
}

// Null when there is no root yet, or when a component is missing or names a file. A path without
// components gives the root.
TDirEntry* FindDirectory(const TEngineState& state, std::u16string_view path)
{
    TDirEntry* current = state.root;
    if (!current)
        return nullptr;
    for (const auto component : SplitPath(path)) {
        TFileEntry* entry = FindEntry(*current, component);
        if (!entry || !entry->IsFolder() || !entry->directory)
            return nullptr;
        current = entry->directory;
    }
    return current;
}

namespace {

// Stores path as the entry's source once its long name is set.
void SetSourcePath(TEngineState& state, TFileEntry& entry, std::string_view path)
{
    const size_t cut = path.find_last_of('/') + 1; // 0 without a slash
    const std::string_view folder = path.substr(0, cut);
    const std::string_view name = path.substr(cut);
    if (!state.lastSourceFolder || *state.lastSourceFolder != folder)
        state.lastSourceFolder = &*state.sourceFolders.emplace(folder).first;
    entry.sourceFolder = state.lastSourceFolder;
    entry.sourceNamedByLongName = !name.empty() && Utf16ToUtf8(entry.longName) == name;
    if (entry.sourceNamedByLongName)
        entry.sourceName.clear();
    else
        entry.sourceName = name;
    entry.hasSourcePath = true;
}

} // namespace

std::string TFileEntry::SourcePath() const
{
    if (!sourceFolder)
        return {};
    std::string path = *sourceFolder;
    if (sourceNamedByLongName)
        path += Utf16ToUtf8(longName);
    else
        path += sourceName.View();
    return path;
}

void TFileEntry::SetHardLinkIdentity(std::optional<THardLinkIdentity> identity)
{
    if (identity && !rarities)
        rarities = std::make_unique<TEntryRarities>();
    if (!rarities)
        return;
    rarities->hasIdentity = identity.has_value();
    rarities->device = identity ? identity->device : 0;
    rarities->serial = identity ? identity->serial : 0;
}

void TFileEntry::SetSharedExtent(TFileEntry* first)
{
    if (first && !rarities)
        rarities = std::make_unique<TEntryRarities>();
    if (rarities)
        rarities->sharedExtent = first;
}

TFileEntry* AddEntry(TEngineState& state, TDirEntry& directory, TFindData findData,
                     const std::string* sourcePath, int64_t importedAddress)
{
    if (state.onAddFile) {
        bool skip = false;
        state.onAddFile(nullptr, sourcePath, findData, skip);
        if (skip)
            return kInsertSkipped;
    }
    if (findData.fileName.size() > kLongestLongName)
        return kInsertSkipped;

    const bool isFolder = (findData.attributes & kAttributeDirectory) != 0;
    TFileEntry* entry = directory.nameIndex.Find(findData.fileName);
    if (entry) {
        // A folder and a file of one name cannot share a slot: the folder is kept.
        if (!state.replaceFile || entry->IsFolder() || isFolder)
            return entry;
        // Renaming in place keeps the entry reachable under its new spelling.
        directory.nameIndex.Erase(*entry);
    } else {
        entry = &state.entries.Create();
        state.fileTable.push_back(entry);
        if (directory.lastEntry)
            directory.lastEntry->next = entry;
        else
            directory.firstEntry = entry;
        directory.lastEntry = entry;
        state.prepared = false;
    }

    entry->longNameLength = uint8_t(findData.fileName.size());
    const std::u16string_view shortSource = findData.alternateName.empty()
                                                ? std::u16string_view(findData.fileName).substr(0, 12)
                                                : std::u16string_view(findData.alternateName);
    entry->shortNameGenerated = findData.alternateName.empty();
    entry->shortNameLength = StoreShortName(entry->shortName, Utf16ToWindows1252(shortSource));

    // Every entry, imported or not, holds the clock time of the zone the session is recorded in.
    entry->modificationTime =
        TLocalTime{findData.lastWriteTime + int64_t(state.localOffsetMinutes) * 60};

    // The first name is kept apart only once a rename changes it (empty: the long name).
    if (entry->initialName.empty() && !entry->longName.empty() &&
        entry->longName != findData.fileName)
        entry->initialName = entry->longName;
    entry->longName.Assign(&state.entries.Texts(), findData.fileName);
    directory.nameIndex.Insert(*entry);
    entry->size = (uint64_t(findData.sizeHigh) << 32) + findData.sizeLow;

    if (!isFolder && entry->ShortName().find('.') == std::string_view::npos &&
        entry->shortNameLength < entry->shortName.size() - 1) {
        entry->shortName[entry->shortNameLength] = '.';
        ++entry->shortNameLength;
    }
    if (sourcePath && !sourcePath->empty()) {
        SetSourcePath(state, *entry, *sourcePath);
    } else {
        entry->sourceFolder = nullptr;
        entry->sourceName.clear();
        entry->sourceNamedByLongName = false;
        entry->hasSourcePath = false;
    }
    entry->wideOpen = true;
    entry->imported = importedAddress >= 0;
    entry->dataAddress = importedAddress >= 0 ? uint32_t(importedAddress) : 0;
    entry->attributes = findData.attributes;
    return entry;
}

// Makes the folder's entry through AddEntry and then its directory, and links the two both ways.
// Null when the name belongs to a file, is too long or was skipped by the handler.
TDirEntry* AddFolder(TEngineState& state, TDirEntry& parent, TFindData findData)
{
    if (TFileEntry* existing = FindEntry(parent, findData.fileName)) {
        // An existing folder is returned as it is; a file of that name is not turned into one.
        return existing->IsFolder() ? existing->directory : nullptr;
    }
    if (findData.fileName.size() > kLongestLongName)
        return nullptr;
    findData.attributes |= kAttributeDirectory;
    TFileEntry* entry = AddEntry(state, parent, findData, nullptr);
    // The name was free above, so an entry that already has a directory means the handler changed
    // the name to that of an existing folder.
    if (!entry || entry == kInsertSkipped || entry->directory)
        return nullptr;

    auto created = std::make_unique<TDirEntry>();
    TDirEntry* directory = created.get();
    state.directoryTableA.push_back(std::move(created));
    state.directoryTableB.push_back(directory);
    state.prepared = false;
    entry->directory = directory;

    // The entry holds the names after the add-file handler had its say.
    std::string shortName(entry->ShortName());
    if (shortName.empty())
        shortName = "________.___";
    // The directory holds an upper-case copy, while the entry keeps the case it was given.
    // SetShortName in DiscNames.cpp renews both when a name is numbered.
    directory->shortNameLength = StoreShortName(directory->shortName, AsciiUpper(shortName));
    directory->longName = entry->longName;
    directory->longNameLength = entry->longNameLength;
    directory->parent = &parent;
    directory->folderEntry = entry;
    return directory;
}

// Creates only the last level: parentPath must already exist. The new folder is dated with the
// state's clock.
TDirEntry* CreateFolder(TEngineState& state, std::u16string_view parentPath,
                        std::u16string_view name)
{
    TDirEntry* parent = FindDirectory(state, parentPath);
    if (!parent)
        return nullptr;
    TFindData findData;
    findData.attributes = kAttributeDirectory;
    findData.lastWriteTime = state.clock.nowUtc();
    findData.fileName = name;
    findData.alternateName = name.substr(0, 11);
    TDirEntry* directory = AddFolder(state, *parent, std::move(findData));
    // AddEntry saw a non-empty alternate name and took it as supplied. Setting the flag again lets
    // a colliding name be numbered.
    if (directory && directory->folderEntry)
        directory->folderEntry->shortNameGenerated = true; // cut from the long name, not supplied
    return directory;
}

TFileEntry* InsertFile(TEngineState& state, std::u16string_view destinationPath,
                       const std::string& sourcePath, std::u16string_view shortName,
                       std::u16string_view longName, TAddFileEvent onAddFile)
{
    struct stat info
    {
    };
    if (::stat(sourcePath.c_str(), &info) != 0)
        return nullptr;
    return InsertFile(state, destinationPath, sourcePath, info, shortName, longName,
                      std::move(onAddFile));
}

TFileEntry* InsertFile(TEngineState& state, std::u16string_view destinationPath,
                       const std::string& sourcePath, const struct stat& info,
                       std::u16string_view shortName, std::u16string_view longName,
                       TAddFileEvent onAddFile)
{
    state.onAddFile = std::move(onAddFile);
    TFindData findData;
    FillFindData(info, findData);
    if (findData.attributes & kAttributeDirectory)
        return nullptr;
    if (destinationPath.size() > 1 && destinationPath.back() == u'\\')
        destinationPath.remove_suffix(1);
    TDirEntry* directory = FindDirectory(state, destinationPath);
    if (!directory)
        return nullptr;
    findData.fileName = longName;
    findData.alternateName = shortName;
    return AddEntry(state, *directory, std::move(findData), &sourcePath);
}

// Folders are counted too, since AddFolder gives each an entry in fileTable.
int32_t FileCount(const TEngineState& state)
{
    return int32_t(state.fileTable.size());
}

// The root is included, so an empty compilation has one folder.
int32_t FolderCount(const TEngineState& state)
{
    return int32_t(state.directoryTableA.size());
}

std::string FileSourcePath(const TEngineState& state, int32_t index)
{
    if (index < 0 || size_t(index) >= state.fileTable.size())
        return {};
    return state.fileTable[size_t(index)]->SourcePath();
}

std::u16string FileName(const TEngineState& state, int32_t index)
{
    if (index < 0 || size_t(index) >= state.fileTable.size())
        return {};
    return std::u16string(state.fileTable[size_t(index)]->longName.View());
}

} // namespace quillmere::image
