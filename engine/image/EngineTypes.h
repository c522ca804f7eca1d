#pragma once
// Entries of the compilation tree and the records they are made from.

#include "image/EntryText.h"
#include "image/NameIndex.h"
#include "image/SparseText.h"
#include "image/TextCodec.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quillmere::image {

constexpr uint32_t kSectorSize = 2048;
constexpr uint32_t kBlockSize = 65536;
constexpr uint32_t kSectorsPerBlock = kBlockSize / kSectorSize;

// Windows file attribute bits, kept because the directory records derive flags from them.
constexpr uint32_t kAttributeReadOnly = 0x01;
constexpr uint32_t kAttributeHidden = 0x02;
constexpr uint32_t kAttributeDirectory = 0x10;
constexpr uint32_t kAttributeArchive = 0x20;

// Longest long name the tree accepts (217 characters; 218 and more are refused).
constexpr size_t kLongestLongName = 217;

struct TSystemTime
{
    uint16_t year = 0;
    uint16_t month = 0;
    uint16_t dayOfWeek = 0;
    uint16_t day = 0;
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    uint16_t milliseconds = 0;
};

// Seconds since 1970-01-01 00:00 UTC to a calendar date (proleptic Gregorian).
TSystemTime SystemTimeFromUnix(int64_t seconds);

// Seconds since 1970 of a clock time read as UTC.
int64_t SecondsOf(const TSystemTime& time);

// A clock time as seconds since 1970 in the zone the session is recorded in: eight bytes an
// entry, its calendar fields made where a record is written.
struct TLocalTime
{
    int64_t seconds = 0;

    TLocalTime() = default;
    explicit TLocalTime(int64_t secondsSince1970) : seconds(secondsSince1970) {}
    // From calendar fields, as an entry put together by hand gives them.
    TLocalTime(const TSystemTime& calendar) : seconds(SecondsOf(calendar)) {}
    TSystemTime Calendar() const { return SystemTimeFromUnix(seconds); }
};

// What the file system tells about a source, and what the add-file handler may change.
struct TFindData
{
    uint32_t attributes = 0;
    int64_t lastWriteTime = 0; // seconds since 1970 UTC
    uint32_t sizeHigh = 0;
    uint32_t sizeLow = 0;
    std::u16string fileName;
    std::u16string alternateName; // the 8.3 name; empty when there is none
};

struct TDirEntry;

// What a Linux file system tells about an entry beyond the find data: recorded in the Rock
// Ridge entries. known is false for entries made without a local source (the root, folders
// created by name); they get a default mode and the layout time.
// (The device and serial number that tell hard links of one file apart are kept only for files
// of several links: see TFileEntry::HardLinkIdentity.)
struct TPosixAttributes
{
    uint32_t mode = 0; // st_mode: type and permission bits
    uint32_t links = 1;
    uint32_t uid = 0;
    uint32_t gid = 0;
    int64_t modificationTime = 0; // seconds since 1970 UTC
    int64_t accessTime = 0;
    int64_t changeTime = 0;
    uint32_t modificationNanoseconds = 0, accessNanoseconds = 0, changeNanoseconds = 0;
    bool known = false; // last, where it packs with the nanoseconds
};

// What few entries of a compilation have, behind one pointer that is null for most of them.
struct TEntryRarities
{
    // Rock Ridge: the source's own name bytes where they are not the long name in UTF-8, and the
    // target of a symbolic link recorded as a link.
    std::string posixName;
    std::string linkTarget;
    std::string md5Text; // the source's digest, kept for the next verification
    std::u16string jolietSpelling; // the Joliet identifier where it is not the long name
    // A file of several hard links: st_dev and st_ino of its source (hasIdentity), and the
    // entry whose extent it shares once the layout grouped the links.
    bool hasIdentity = false;
    uint64_t device = 0;
    uint64_t serial = 0;
    TFileEntry* sharedExtent = nullptr;
};

struct THardLinkIdentity
{
    uint64_t device = 0;
    uint64_t serial = 0;
};

struct TFileEntry
{
    std::array<char, 16> shortName{}; // Windows-1252, zero-terminated
    TEntryText<char16_t> longName;
    TSparseText<char16_t> initialName; // empty: the long name
    // The native source path (none for folders and imported entries), split so that the files
    // of one source folder share its path: sourceFolder (up to and with the last "/", kept in
    // the engine state), then the long name in UTF-8 or, where the source's name is another,
    // sourceName. SourcePath() joins them.
    const std::string* sourceFolder = nullptr;
    TSparseText<char> sourceName;
    // (The small fields are grouped so that they pack without holes: a large tree holds one
    // entry per file.)
    TLocalTime modificationTime;
    int32_t streamIndex = 0;
    uint32_t udfFileEntrySector = 0;
    uint64_t size = 0;
    uint32_t dataAddress = 0;
    bool imported = false;
    // True when the engine cut the short name from the long name (no 8.3 name was supplied):
    // only such names are changed to make them unique in their folder.
    bool shortNameGenerated = false;
    bool sourceNamedByLongName = false;
    uint32_t attributes = 0;
    uint8_t shortNameLength = 0;
    uint8_t longNameLength = 0;
    bool wideOpen = false;
    bool hasSourcePath = false;
    TFileEntry* next = nullptr;
    TDirEntry* directory = nullptr;
    // Identifiers as the layout writes them (ISO 9660 or ISO 9660:1999, and Joliet). The
    // Joliet identifier is kept only where it differs from the long name: see JolietIdentifier.
    TEntryText<char> isoIdentifier;

    // Rock Ridge: the source's attributes (its name bytes and a link's target: see PosixName
    // and LinkTarget).
    TPosixAttributes posix;
    uint32_t rockRidgeSerial = 0; // PX file serial number, unique in the image but to hard links
    uint32_t rockRidgeLinks = 1;  // PX link count of a file: its hard links in the compilation
    std::unique_ptr<TEntryRarities> rarities;

    // The source's own name bytes; empty: the long name in UTF-8.
    std::string_view PosixName() const
    {
        return rarities ? std::string_view(rarities->posixName) : std::string_view();
    }
    void SetPosixName(std::string_view name) { SetRare(&TEntryRarities::posixName, name); }
    // The target of a symbolic link recorded as a link; empty for everything else.
    std::string_view LinkTarget() const
    {
        return rarities ? std::string_view(rarities->linkTarget) : std::string_view();
    }
    void SetLinkTarget(std::string_view target) { SetRare(&TEntryRarities::linkTarget, target); }
    std::string_view Md5Text() const
    {
        return rarities ? std::string_view(rarities->md5Text) : std::string_view();
    }
    void SetMd5Text(std::string_view text) { SetRare(&TEntryRarities::md5Text, text); }
    // Null unless the source is a file of several hard links.
    std::optional<THardLinkIdentity> HardLinkIdentity() const
    {
        if (!rarities || !rarities->hasIdentity)
            return std::nullopt;
        return THardLinkIdentity{rarities->device, rarities->serial};
    }
    void SetHardLinkIdentity(std::optional<THardLinkIdentity> identity);
    TFileEntry* SharedExtent() const { return rarities ? rarities->sharedExtent : nullptr; }
    void SetSharedExtent(TFileEntry* first);

    std::string_view ShortName() const { return {shortName.data(), shortNameLength}; }
    bool IsFolder() const { return (attributes & kAttributeDirectory) != 0; }
    std::string SourcePath() const; // empty without a source

    std::u16string_view JolietIdentifier() const
    {
        return rarities && !rarities->jolietSpelling.empty()
                   ? std::u16string_view(rarities->jolietSpelling)
                   : longName.View();
    }
    // Empty: the Joliet identifier is the long name.
    void SetJolietSpelling(std::u16string_view spelling)
    {
        if (!spelling.empty() && !rarities)
            rarities = std::make_unique<TEntryRarities>();
        if (rarities)
            rarities->jolietSpelling = spelling;
    }

private:
    void SetRare(std::string TEntryRarities::*field, std::string_view text)
    {
        if (!text.empty() && !rarities)
            rarities = std::make_unique<TEntryRarities>();
        if (rarities)
            (*rarities).*field = text;
    }
};

struct TDirEntry
{
    TDirEntry* parent = nullptr;
    std::u16string longName;
    std::array<char, 16> shortName{};
    uint32_t isoExtentSize = 0;
    uint32_t jolietExtentSize = 0;
    uint32_t isoExtentOffset = 0;
    uint32_t jolietExtentOffset = 0;
    uint16_t depth = 0;
    uint16_t pathTableNumber = 0;
    uint8_t shortNameLength = 0;
    uint8_t longNameLength = 0;
    TFileEntry* firstEntry = nullptr;

    // Bookkeeping of the UDF bridge (ECMA-167 File Entries and identifier streams).
    uint16_t udfLinkCount = 0;
    uint64_t udfIdentifierStreamLength = 0;
    TFileEntry* udfCursor = nullptr;
    uint32_t udfFileEntrySector = 0;
    uint32_t udfIdentifierStreamSector = 0;

    TFileEntry* lastEntry = nullptr;   // tail of the entry list, for appending
    TFileEntry* folderEntry = nullptr; // the entry that lists this directory in its parent
    // Long name without case -> entry, so that lookups do not scan the list. An entry leaves
    // the index before its name changes.
    TNameIndex nameIndex;

    std::string_view ShortName() const { return {shortName.data(), shortNameLength}; }
};

// The add-file handler: Sender (unused by the engine, null), the source path (null for folders
// and imported entries), the find data and Skip, both changeable.
using TAddFileEvent =
    std::function<void(void* sender, const std::string* path, TFindData& findData, bool& skip)>;

// The time zone as the operating system reports it, in minutes (UTC = local time + bias).
struct TTimeZoneInfo
{
    int32_t bias = 0;
    int32_t daylightBias = 0;
    bool daylightInEffect = false;
};

// The clock and the zone are passed in so that the same compilation gives the same bytes.
struct TEngineClock
{
    std::function<int64_t()> nowUtc; // seconds since 1970 UTC
    std::function<TTimeZoneInfo()> timeZone;
    static TEngineClock System();
    static TEngineClock Fixed(int64_t nowUtc, TTimeZoneInfo zone);
};

} // namespace quillmere::image
