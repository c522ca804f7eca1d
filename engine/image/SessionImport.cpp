#include "image/SessionImport.h"

#include "common/ByteReader.h"
#include "image/CompilationTree.h"
#include "image/FolderWalk.h"
#include "image/RockRidge.h"
#include "image/TextCodec.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <iterator>
#include <map>

namespace quillmere::image {
namespace {

using Sector = std::array<uint8_t, kImportSectorSize>;

// Relative to the start of the session: for one starting at sector 10,000, the first descriptor is
// looked for at 10,016.
constexpr uint32_t kFirstDescriptorSector = 16;
constexpr uint32_t kDescriptorSectors = 16;

// ECMA-119 9.1.6 file flags.
constexpr uint8_t kFlagDirectory = 0x02;
// Marks an associated file, which accompanies another file of the same name; Walk leaves such
// records out.
constexpr uint8_t kFlagAssociated = 0x04;
constexpr uint8_t kFlagMultiExtent = 0x80;

constexpr size_t kMinimumRecordLength = 34; // 33 fixed bytes and at least one identifier byte

struct Descriptor
{
    uint8_t type = 0;
    bool joliet = false;
    uint32_t sector = 0;
    uint32_t volumeSpaceSize = 0;
    uint32_t rootExtent = 0;
    uint32_t rootLength = 0;
    bool halvesAgree = true; // the big-endian halves of the fields above say the same
};

bool IsJolietEscape(const Sector& s)
{
    // Joliet: the escape sequence of UCS-2 level 1, 2 or 3 at the start of ECMA-119 8.5.6.
    return s[88] == 0x25 && s[89] == 0x2F && (s[90] == 0x40 || s[90] == 0x43 || s[90] == 0x45);
}

// The descriptors of ECMA-119 8.1 in sectors 16 to 31 after start, up to the set terminator.
std::vector<Descriptor> ReadDescriptors(const ReadSectorFunction& read, uint32_t start)
{
    std::vector<Descriptor> found;
    Sector s{};
    for (uint32_t i = 0; i < kDescriptorSectors; ++i) {
        const uint32_t sector = start + kFirstDescriptorSector + i;
        if (sector < start) // wrapped around: no such sector
            break;
        if (!read(sector, s))
            continue;
        if (s[1] != 'C' || s[2] != 'D' || s[3] != '0' || s[4] != '0' || s[5] != '1')
            continue;
        if (s[0] == 255)
            break;
        if (s[0] != 1 && s[0] != 2)
            continue;
        ByteReader r(s);
        Descriptor d;
        d.type = s[0];
        d.joliet = d.type == 2 && IsJolietEscape(s);
        d.sector = sector;
        d.volumeSpaceSize = r.At(80).U32Le();
        d.rootExtent = r.At(156 + 2).U32Le();
        d.rootLength = r.At(156 + 10).U32Le();
        // ECMA-119 7.3.3: both-byte-order fields; the little-endian half is used, as readers do.
        d.halvesAgree = d.volumeSpaceSize == r.At(84).U32Be() &&
                        d.rootExtent == r.At(156 + 6).U32Be() &&
                        d.rootLength == r.At(156 + 14).U32Be();
        found.push_back(d);
    }
    return found;
}

// Picks the tree to read and reports its name form. Joliet normally comes before ISO 9660:1999,
// preferIso9660v1999 swaps those two, and the primary tree is the last resort. The result points
// into descriptors, so that vector must outlive it; form is left untouched when nothing is found.
const Descriptor* Choose(const std::vector<Descriptor>& descriptors, bool preferIso9660v1999,
                         ImportedNameForm& form)
{
    auto first = [&](auto predicate) -> const Descriptor* {
        for (const Descriptor& d : descriptors)
            if (predicate(d))
                return &d;
        return nullptr;
    };
    const Descriptor* joliet = first([](const Descriptor& d) { return d.joliet; });
    // Both kinds share type 2, and only the escape sequence tells them apart.
    const Descriptor* enhanced =
        first([](const Descriptor& d) { return d.type == 2 && !d.joliet; });
    const Descriptor* primary = first([](const Descriptor& d) { return d.type == 1; });
    const std::array<std::pair<const Descriptor*, ImportedNameForm>, 3> order =
        preferIso9660v1999 ? std::array<std::pair<const Descriptor*, ImportedNameForm>, 3>{{
                                 {enhanced, ImportedNameForm::Iso9660v1999},
                                 {joliet, ImportedNameForm::Joliet},
                                 {primary, ImportedNameForm::Primary},
                             }}
                           : std::array<std::pair<const Descriptor*, ImportedNameForm>, 3>{{
                                 {joliet, ImportedNameForm::Joliet},
                                 {enhanced, ImportedNameForm::Iso9660v1999},
                                 {primary, ImportedNameForm::Primary},
                             }};
    for (const auto& [descriptor, nameForm] : order) {
        if (descriptor) {
            form = nameForm;
            return descriptor;
        }
    }
    return nullptr;
}

// Joins byte pairs with the high byte first; an odd byte at the end is dropped.
std::u16string DecodeUcs2BigEndian(std::span<const uint8_t> bytes)
{
    std::u16string text;
    text.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(char16_t(bytes[i] << 8 | bytes[i + 1]));
    return text;
}

// Cuts the ECMA-119 7.5.1 version suffix. Joliet and primary names hold no ";" of their own, so
// the first one starts the suffix; an ISO 9660:1999 name may, so only a trailing ";digits" goes.
void CutVersion(std::u16string& name, ImportedNameForm form)
{
    // For ISO 9660:1999, "a;b;2" becomes "a;b", while "a;b" and "a;" stay as they are. For the
    // other forms, "README.TXT;1" becomes "README.TXT".
    const size_t semicolon =
        form == ImportedNameForm::Iso9660v1999 ? name.rfind(u';') : name.find(u';');
    if (semicolon == std::u16string::npos)
        return;
    if (form == ImportedNameForm::Iso9660v1999) {
        if (semicolon + 1 == name.size())
            return;
        for (size_t i = semicolon + 1; i < name.size(); ++i)
            if (name[i] < u'0' || name[i] > u'9')
                return;
    }
    name.resize(semicolon);
}

// Decodes the 7-byte date of a directory record: years since 1900, month, day, hour, minute,
// second and zone offset. A first byte of 124 means 2024.
RecordedTime DecodeTime(const uint8_t* t)
{
    RecordedTime time;
    // A date the disc leaves out (all zero) or garbles stays at the epoch.
    if (t[1] < 1 || t[1] > 12 || t[2] < 1 || t[2] > 31 || t[3] > 23 || t[4] > 59 || t[5] > 60)
        return time;
    time.year = uint16_t(1900 + t[0]);
    time.month = t[1];
    time.day = t[2];
    time.hour = t[3];
    time.minute = t[4];
    // A leap second is accepted but stored as 59.
    time.second = t[5] == 60 ? 59 : t[5];
    time.gmtOffset = int8_t(t[6]);
    return time;
}

class Walker
{
public:
    Walker(const ReadSectorFunction& read, ImportedNameForm form, uint32_t volumeSpaceSize,
           const SessionImportLimits& limits, ImportedSession& out)
        : m_read(read), m_form(form), m_volumeSpaceSize(volumeSpaceSize), m_limits(limits),
          m_out(out)
    {
    }

    // False when the directory is refused as a whole (read before, outside the volume).
    bool Walk(uint32_t extent, uint32_t length, std::vector<ImportedEntry>& into, uint32_t depth,
              const std::u16string& path);

private:
    bool DecodeName(std::span<const uint8_t> identifier, bool directory, std::u16string& name);
    RockRidgeRead ReadPosix(const uint8_t* record, size_t recordLength, size_t identifierLength,
                            ImportedEntry& entry, const std::u16string& path);
    // The data length of a directory from its "." record; false when it cannot be read.
    bool DirectoryLength(uint32_t extent, uint32_t& length);
    bool InsideVolume(uint32_t extent, uint64_t sectors) const;
    void Note(const std::u16string& path, const std::string& what);
    // Claims [extent, extent + sectors) for a directory; false when it overlaps one walked.
    bool ClaimDirectory(uint32_t extent, uint64_t sectors);
    // Takes one sector from the session's read budget; false (noted once) when it is spent.
    bool TakeFromBudget(const std::u16string& path);

    const ReadSectorFunction& m_read;
    ImportedNameForm m_form;
    uint32_t m_volumeSpaceSize;
    const SessionImportLimits& m_limits;
    ImportedSession& m_out;
    std::map<uint64_t, uint64_t> m_directoryRanges; // first sector -> sector after the last
    uint64_t m_budget = 0;
    bool m_budgetSpent = false;

    bool m_rockRidge = false;
    size_t m_systemUseSkip = 0;
    uint32_t m_relocatedSkipped = 0; // RE records passed over

public:
    void SetBudget(uint64_t sectors) { m_budget = sectors; }
    void SetRockRidge(size_t skip)
    {
        m_rockRidge = true;
        m_systemUseSkip = skip;
    }
};

// Whether the directory at extent opens with a "." record whose system use field starts with
// SUSP's SP entry (SUSP 1.12 5.3) and holds Rock Ridge entries; skip receives its LEN_SKP.
bool HasRockRidge(const ReadSectorFunction& read, uint32_t extent, size_t& skip)
{
    Sector s{};
    if (!read(extent, s))
        return false;
    const size_t length = s[0];
    const size_t identifierLength = s[32];
    if (length < 34 || identifierLength != 1 || s[33] != 0)
        return false;
    const size_t start = 34; // 33 + 1 identifier byte, no padding for an odd length
    if (length < start + 7 || s[start] != 'S' || s[start + 1] != 'P' || s[start + 2] != 7 ||
        s[start + 4] != 0xBE || s[start + 5] != 0xEF)
        return false;
    skip = s[start + 6];
    // An extension reference or a PX of RRIP in the same field says it is Rock Ridge.
    for (size_t at = start; at + 4 <= length;) {
        const size_t entryLength = s[at + 2];
        if (entryLength < 4 || at + entryLength > length)
            break;
        if ((s[at] == 'E' && s[at + 1] == 'R') || (s[at] == 'P' && s[at + 1] == 'X') ||
            (s[at] == 'C' && s[at + 1] == 'E') || (s[at] == 'R' && s[at + 1] == 'R'))
            return true;
        at += entryLength;
    }
    return false;
}

bool Walker::DirectoryLength(uint32_t extent, uint32_t& length)
{
    Sector s{};
    if (!InsideVolume(extent, 1) || !m_read(extent, s) || s[0] < kMinimumRecordLength ||
        s[32] != 1 || s[33] != 0)
        return false;
    length = ByteReader(std::span<const uint8_t>(s.data(), kImportSectorSize)).At(10).U32Le();
    return true;
}

RockRidgeRead Walker::ReadPosix(const uint8_t* record, size_t recordLength,
                                size_t identifierLength, ImportedEntry& entry,
                                const std::u16string& path)
{
    const size_t start = 33 + identifierLength + (identifierLength % 2 == 0 ? 1 : 0) +
                         m_systemUseSkip;
    if (start >= recordLength)
        return {};
    const RockRidgeRead read = ReadRockRidge(
        std::span<const uint8_t>(record + start, recordLength - start),
        [&](uint32_t sector, std::vector<uint8_t>& out) {
            if (!InsideVolume(sector, 1) || !TakeFromBudget(path))
                return false;
            Sector s{};
            if (!m_read(sector, s))
                return false;
            out.assign(s.begin(), s.end());
            return true;
        });
    if (read.hasAttributes) {
        entry.hasPosix = true;
        entry.mode = read.mode;
        entry.links = read.links;
        entry.uid = read.uid;
        entry.gid = read.gid;
    }
    if (read.hasModification) {
        entry.hasModification = true;
        entry.modificationTime = read.modificationTime;
    }
    // A name that could leave its folder when extracted is not taken.
    const std::string& name = read.name;
    if (read.hasName && !name.empty() && name != "." && name != ".." &&
        name.find('/') == std::string::npos && name.find('\0') == std::string::npos &&
        name.size() <= 255) {
        entry.posixName = name;
        std::u16string wide = Utf8ToUtf16(name);
        for (char16_t& c : wide)
            if (c == u'\\' || c < 0x20)
                c = u'_';
        if (wide.size() > kLongestLongName)
            wide = FitLongName(wide, [](const std::u16string&) { return false; });
        entry.name = std::move(wide);
    } else if (read.hasName) {
        Note(path, "a Rock Ridge name that is not a plain name; the recorded name is used");
    }
    if (read.hasLink && !entry.directory && !read.linkTarget.empty() &&
        read.linkTarget.size() <= 4096)
        entry.linkTarget = read.linkTarget;
    return read;
}

bool Walker::ClaimDirectory(uint32_t extent, uint64_t sectors)
{
    const uint64_t first = extent;
    const uint64_t end = first + std::max<uint64_t>(sectors, 1);
    auto next = m_directoryRanges.upper_bound(first);
    if (next != m_directoryRanges.end() && next->first < end)
        return false;
    if (next != m_directoryRanges.begin() && std::prev(next)->second > first)
        return false;
    m_directoryRanges.emplace(first, end);
    return true;
}

bool Walker::TakeFromBudget(const std::u16string& path)
{
    if (m_budget > 0) {
        --m_budget;
        return true;
    }
    if (!m_budgetSpent) {
        m_budgetSpent = true;
        Note(path, "the directories read exceed a few times the session's size; the rest of "
                   "the session is skipped");
    }
    return false;
}

void Walker::Note(const std::u16string& path, const std::string& what)
{
    // A hostile disc could produce an anomaly per record; the first thousand say enough.
    if (m_out.anomalies.size() < 1000)
        m_out.anomalies.push_back((path.empty() ? std::string("/") : Utf16ToUtf8(path)) + ": " +
                                  what);
}

// An m_volumeSpaceSize of 0 turns the check off. The sum is formed in 64 bits so a high extent
// cannot wrap round and appear to lie inside.
bool Walker::InsideVolume(uint32_t extent, uint64_t sectors) const
{
    return m_volumeSpaceSize == 0 || uint64_t(extent) + sectors <= m_volumeSpaceSize;
}

// Turns recorded identifier bytes into a name the compilation can hold, or returns false if none
// is left. Joliet names are decoded as UCS-2, the other forms byte by byte as Windows-1252.
bool Walker::DecodeName(std::span<const uint8_t> identifier, bool directory, std::u16string& name)
{
    name.clear();
    if (m_form == ImportedNameForm::Joliet)
        name = DecodeUcs2BigEndian(identifier);
    else
        for (uint8_t byte : identifier)
            name.push_back(Windows1252ToUtf16(byte));
    // The version has to go first: a primary "README.;1" becomes "README." here, and only then is
    // the final dot visible to the next step.
    CutVersion(name, m_form);
    // ECMA-119 7.5.1: a primary file identifier keeps its "." separator even without an
    // extension; the name the user gave had none.
    if (m_form == ImportedNameForm::Primary && !directory && !name.empty() && name.back() == u'.')
        name.pop_back();
    // Tested after the suffixes are cut, so a name that consisted only of a version is refused
    // too.
    if (name.empty() || name == u"." || name == u"..")
        return false;
    // The compilation separates path components with "\"; neither separator may enter a name.
    for (char16_t& c : name)
        if (c == u'\\' || c == u'/' || c < 0x20)
            c = u'_';
    return true;
}

bool Walker::Walk(uint32_t extent, uint32_t length, std::vector<ImportedEntry>& into,
                  uint32_t depth, const std::u16string& path)
{
    uint64_t sectors = (uint64_t(length) + kImportSectorSize - 1) / kImportSectorSize;
    if (sectors > m_limits.maximumDirectorySectors) {
        Note(path, "directory of " + std::to_string(length) + " bytes cut to " +
                       std::to_string(m_limits.maximumDirectorySectors) + " sectors");
        sectors = m_limits.maximumDirectorySectors;
    }
    if (!InsideVolume(extent, sectors)) {
        Note(path, "directory extent " + std::to_string(extent) + " lies outside the volume");
        return false;
    }
    // Directories of one tree never share sectors; one that does is a loop or a crafted disc
    // that would have the walk read the same sectors again and again.
    if (!ClaimDirectory(extent, sectors)) {
        Note(path, "directory extent " + std::to_string(extent) +
                       " overlaps a directory already read (a loop)");
        return false;
    }

    // A file of more than one extent (ECMA-119 6.5.1) arrives as consecutive records of one
    // name; it is kept when its extents follow each other on the disc.
    std::optional<ImportedEntry> pending;
    bool pendingBroken = false;

    Sector s{};
    for (uint64_t i = 0; i < sectors; ++i) {
        const uint32_t sector = uint32_t(extent + i);
        if (!TakeFromBudget(path))
            break;
        if (!m_read(sector, s)) {
            Note(path, "directory sector " + std::to_string(sector) + " unreadable");
            continue;
        }
        size_t offset = 0;
        while (offset < kImportSectorSize) {
            const size_t recordLength = s[offset];
            if (recordLength == 0)
                break; // ECMA-119 6.8.1.1: the rest of the sector is unused
            if (recordLength < kMinimumRecordLength || offset + recordLength > kImportSectorSize) {
                Note(path, "bad record length " + std::to_string(recordLength) + " in sector " +
                               std::to_string(sector));
                break;
            }
            const uint8_t* record = s.data() + offset;
            offset += recordLength;

            const size_t identifierLength = record[32];
            if (33 + identifierLength > recordLength) {
                Note(path, "identifier runs past its record in sector " + std::to_string(sector));
                continue;
            }
            const std::span<const uint8_t> identifier(record + 33, identifierLength);
            // "." and ".." (ECMA-119 6.8.2.2) wherever they stand.
            if (identifierLength == 1 && (identifier[0] == 0 || identifier[0] == 1))
                continue;
            const uint8_t flags = record[25];
            if (flags & kFlagAssociated)
                continue;
            bool directory = flags & kFlagDirectory;

            ImportedEntry entry;
            entry.directory = directory;
            ByteReader r(std::span<const uint8_t>(record, recordLength));
            const uint32_t extendedAttributeSectors = record[1];
            entry.extent = r.At(2).U32Le() + extendedAttributeSectors;
            const uint32_t dataLength = r.At(10).U32Le();
            // ECMA-119 7.3.3: the little-endian half is used, as readers do.
            const bool halvesDiffer =
                r.At(6).U32Be() != r.At(2).U32Le() || r.At(14).U32Be() != dataLength;
            entry.size = dataLength;
            entry.recorded = DecodeTime(record + 18);
            if (!DecodeName(identifier, directory, entry.name)) {
                Note(path, "record without a usable name in sector " + std::to_string(sector));
                continue;
            }
            uint32_t directoryLength = dataLength;
            if (m_rockRidge) {
                const RockRidgeRead read =
                    ReadPosix(record, recordLength, identifierLength, entry, path);
                // A relocated directory is read where its CL record stands, not where it lies.
                if (read.relocated && directory) {
                    ++m_relocatedSkipped;
                    continue;
                }
                if (read.hasChildLink && !directory) {
                    if (!DirectoryLength(read.childLocation, directoryLength)) {
                        Note(path + u"/" + entry.name, "relocated directory at " +
                                                           std::to_string(read.childLocation) +
                                                           " cannot be read; skipped");
                        continue;
                    }
                    directory = true;
                    entry.directory = true;
                    entry.extent = read.childLocation;
                }
            }
            const std::u16string entryPath = path + u"/" + entry.name;
            if (halvesDiffer)
                Note(entryPath, "the two byte orders of its extent or length differ; the "
                                "little-endian one is used");

            if (pending && (directory || entry.name != pending->name)) {
                Note(path + u"/" + pending->name, "multi-extent file ends early; skipped");
                pending.reset();
            }
            if (!directory && ((flags & kFlagMultiExtent) || pending)) {
                if (!pending) {
                    pending = entry;
                    pendingBroken = dataLength % kImportSectorSize != 0;
                } else {
                    // One data address covers them all only when each extent follows the last.
                    const uint64_t end = pending->extent + pending->size / kImportSectorSize;
                    if (entry.extent != end ||
                        ((flags & kFlagMultiExtent) && dataLength % kImportSectorSize != 0))
                        pendingBroken = true;
                    pending->size += dataLength;
                }
                if (flags & kFlagMultiExtent)
                    continue;
                entry = *pending;
                pending.reset();
                if (pendingBroken) {
                    Note(entryPath, "multi-extent file with scattered extents; skipped");
                    continue;
                }
            }

            if (directory) {
                if (depth + 1 > m_limits.maximumDepth) {
                    Note(entryPath, "deeper than " + std::to_string(m_limits.maximumDepth) +
                                        " levels; skipped");
                    continue;
                }
                if (m_out.directoryCount >= m_limits.maximumDirectories) {
                    Note(entryPath, "too many directories; skipped");
                    continue;
                }
                entry.size = 0;
                if (flags & kFlagDirectory) // a CL record keeps the relocated directory's extent
                    entry.extent = r.At(2).U32Le();
                ++m_out.directoryCount;
                const uint32_t relocatedBefore = m_relocatedSkipped;
                if (!Walk(entry.extent, directoryLength, entry.children, depth + 1, entryPath)) {
                    --m_out.directoryCount;
                    continue;
                }
                // The folder the writer moved deep directories into ("rr_moved"), left empty
                // once they are read at their own places, is the writer's and not the user's.
                if (entry.children.empty() && m_relocatedSkipped > relocatedBefore) {
                    --m_out.directoryCount;
                    continue;
                }
                into.push_back(std::move(entry));
                continue;
            }

            if (m_out.fileCount >= m_limits.maximumFiles) {
                Note(entryPath, "too many files; skipped");
                continue;
            }
            const uint64_t dataSectors = (entry.size + kImportSectorSize - 1) / kImportSectorSize;
            if (entry.size > 0 && !InsideVolume(entry.extent, dataSectors)) {
                Note(entryPath, "data at sector " + std::to_string(entry.extent) +
                                    " lies outside the volume; skipped");
                continue;
            }
            ++m_out.fileCount;
            into.push_back(std::move(entry));
        }
    }
    if (pending)
        Note(path + u"/" + pending->name, "multi-extent file ends early; skipped");
    return true;
}

} // namespace

ImportedSession ReadSessionTree(const ReadSectorFunction& read, uint32_t trackStart,
                                bool preferIso9660v1999, const SessionImportLimits& limits)
{
    ImportedSession session;
    const std::vector<Descriptor> descriptors = ReadDescriptors(read, trackStart);
    const Descriptor* chosen = Choose(descriptors, preferIso9660v1999, session.nameForm);
    if (!chosen)
        return session;
    session.found = true;
    session.descriptorSector = chosen->sector;
    session.volumeSpaceSize = chosen->volumeSpaceSize;
    // Writers differ on whether a later session's volume space size counts from the start of the
    // disc or of the session, so the volume may end as late as either reading allows.
    const uint32_t volumeEnd =
        uint32_t(std::min<uint64_t>(uint64_t(trackStart) + chosen->volumeSpaceSize, UINT32_MAX));
    if (!chosen->halvesAgree)
        session.anomalies.push_back("/: the two byte orders of the volume size or the root "
                                    "directory differ; the little-endian ones are used");
    // A primary tree with Rock Ridge keeps what Joliet cannot: POSIX names, modes and links.
    size_t skip = 0;
    for (const Descriptor& d : descriptors) {
        if (d.type == 1 && HasRockRidge(read, d.rootExtent, skip)) {
            chosen = &d;
            session.nameForm = ImportedNameForm::Primary;
            session.rockRidge = true;
            session.descriptorSector = d.sector;
            break;
        }
    }
    Walker walker(read, session.nameForm, volumeEnd, limits, session);
    if (session.rockRidge)
        walker.SetRockRidge(skip);
    // Every directory sector lies in the volume and is read once, so a few times the recorded
    // size is ample for any real tree, and bounds a crafted one.
    walker.SetBudget(uint64_t(std::max(chosen->volumeSpaceSize, limits.minimumReadBudget)) *
                     limits.readBudgetFactor);
    walker.Walk(chosen->rootExtent, chosen->rootLength, session.entries, 0, u"");
    return session;
}

// Takes the size from the first type 2 descriptor, Joliet or enhanced, and only without one from
// the primary. Gives no value when neither is there.
std::optional<uint32_t> FindVolumeSpaceSize(const ReadSectorFunction& read, uint32_t start)
{
    const std::vector<Descriptor> descriptors = ReadDescriptors(read, start);
    for (uint8_t type : {uint8_t(2), uint8_t(1)})
        for (const Descriptor& d : descriptors)
            if (d.type == type)
                return d.volumeSpaceSize;
    return std::nullopt;
}

namespace {

// ECMA-119 9.1.5 recording time as seconds since 1970 UTC: the clock time less the zone offset
// the disc recorded with it, so that an entry keeps its instant whatever zone wrote the session.
int64_t SecondsOf(const RecordedTime& t)
{
    std::tm fields{};
    fields.tm_year = t.year - 1900;
    fields.tm_mon = t.month - 1;
    fields.tm_mday = t.day;
    fields.tm_hour = t.hour;
    fields.tm_min = t.minute;
    fields.tm_sec = t.second;
    return int64_t(timegm(&fields)) - int64_t(t.gmtOffset) * 15 * 60;
}

// What Rock Ridge said of an imported entry, for the next session's Rock Ridge entries.
void KeepPosix(const ImportedEntry& e, TFileEntry& entry)
{
    if (!e.posixName.empty())
        entry.SetPosixName(e.posixName);
    entry.SetLinkTarget(e.linkTarget);
    if (!e.hasPosix)
        return;
    entry.posix.known = true;
    entry.posix.mode = e.mode;
    entry.posix.links = e.links;
    entry.posix.uid = e.uid;
    entry.posix.gid = e.gid;
    const int64_t time = e.hasModification ? e.modificationTime : SecondsOf(e.recorded);
    entry.posix.modificationTime = entry.posix.accessTime = entry.posix.changeTime = time;
}

uint32_t AddEntries(TEngineState& state, TDirEntry& into, const std::vector<ImportedEntry>& list)
{
    uint32_t added = 0;
    for (const ImportedEntry& e : list) {
        TFindData find;
        find.fileName = e.name;
        find.lastWriteTime = SecondsOf(e.recorded);
        if (e.directory) {
            find.attributes = kAttributeDirectory;
            TDirEntry* folder = AddFolder(state, into, find);
            if (!folder)
                continue;
            if (folder->folderEntry)
                KeepPosix(e, *folder->folderEntry);
            ++added;
            added += AddEntries(state, *folder, e.children);
        } else {
            // The compilation's own entry is the newer version of the file: an imported entry
            // never takes its place, whatever "replace file" says.
            if (FindEntry(into, e.name))
                continue;
            find.attributes = 0x80; // FILE_ATTRIBUTE_NORMAL
            find.sizeHigh = uint32_t(e.size >> 32);
            find.sizeLow = uint32_t(e.size);
            TFileEntry* entry = AddEntry(state, into, find, nullptr, int64_t(e.extent));
            if (entry && entry != kInsertSkipped) {
                KeepPosix(e, *entry);
                ++added;
            }
        }
    }
    return added;
}

} // namespace

uint32_t AddImportedTree(TEngineState& state, TDirEntry& destination,
                         const ImportedSession& session)
{
    return AddEntries(state, destination, session.entries);
}

} // namespace quillmere::image
