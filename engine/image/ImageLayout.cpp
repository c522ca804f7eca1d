#include "image/ImageLayout.h"

#include "image/CompilationTree.h"
#include "image/DirectoryRecords.h"
#include "image/DiscNames.h"
#include "image/HardLinks.h"
#include "image/PathTables.h"
#include "image/Relocation.h"
#include "image/RockRidge.h"
#include "image/TextCodec.h"
#include "image/TreeOrder.h"
#include "image/VolumeDescriptors.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace quillmere::image {

namespace {

// Rounds up to whole sectors: with 2,048-byte sectors, 0 bytes take 0 sectors, 2,048 take 1 and
// 2,049 take 2.
uint32_t SectorsFor(uint64_t bytes)
{
    return uint32_t((bytes + kSectorSize - 1) / kSectorSize);
}

// Joliet records names as two bytes per UTF-16 unit, high byte first, whatever the byte order of
// the host.
std::string Ucs2BigEndian(std::u16string_view text)
{
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t c : text) {
        bytes.push_back(char(c >> 8));
        bytes.push_back(char(c & 0xFF));
    }
    return bytes;
}

std::string_view IsoIdentifier(const TDirEntry& directory)
{
    return directory.folderEntry->isoIdentifier;
}

// The directories of the primary tree in path table order: the directory table's, or with deep
// directories moved the order of the tree as it is recorded.
const std::vector<const TDirEntry*>& IsoPathTableOrder(const TEngineState& state,
                                                       std::vector<const TDirEntry*>& scratch)
{
    if (state.relocation)
        return state.relocation->order;
    scratch.assign(state.directoryTableB.begin(), state.directoryTableB.end());
    return scratch;
}

uint32_t IsoPathTableSize(const TEngineState& state)
{
    uint32_t size = 10;
    std::vector<const TDirEntry*> scratch;
    for (const TDirEntry* directory : IsoPathTableOrder(state, scratch))
        if (directory != state.root)
            size += PathTableRecordLength(IsoIdentifier(*directory).size());
    return size;
}

// How a record of the primary tree stands for its entry when deep directories are moved.
enum class IsoRecordKind
{
    Plain,
    ChildLink, // the file record at a moved directory's place (CL)
    Relocated, // the moved directory's record in rr_moved (RE)
};

// The records of one directory of the primary tree in order: its entries, rr_moved among the
// root's by its identifier, the moved directories in rr_moved.
template <typename Visit>
void ForEachIsoRecord(const TEngineState& state, const TDirEntry& directory, Visit visit)
{
    const TRelocation* plan = state.relocation.get();
    if (plan && &directory == &plan->moved) {
        for (const TDirEntry* moved : plan->relocated)
            visit(*moved->folderEntry, IsoRecordKind::Relocated);
        return;
    }
    bool movedDue = plan && &directory == state.root;
    for (const TFileEntry* entry = directory.firstEntry; entry; entry = entry->next) {
        if (movedDue && entry->isoIdentifier > plan->movedEntry.isoIdentifier) {
            visit(plan->movedEntry, IsoRecordKind::Plain);
            movedDue = false;
        }
        visit(*entry, plan && entry->IsFolder() && entry->directory && plan->Moved(*entry->directory)
                          ? IsoRecordKind::ChildLink
                          : IsoRecordKind::Plain);
    }
    if (movedDue)
        visit(plan->movedEntry, IsoRecordKind::Plain);
}

// The directories of the primary tree in the order their extents are laid out.
std::vector<TDirEntry*> IsoDirectories(const TEngineState& state)
{
    std::vector<TDirEntry*> directories;
    directories.reserve(state.directoryTableA.size() + 1);
    for (const auto& directory : state.directoryTableA)
        directories.push_back(directory.get());
    if (state.relocation)
        directories.push_back(&state.relocation->moved);
    return directories;
}

uint32_t IsoExtentOf(const TEngineState& state, const TDirEntry& directory)
{
    return state.startAddress + state.isoDirectoryArea + directory.isoExtentOffset;
}

uint32_t JolietPathTableSize(const TEngineState& state)
{
    uint32_t size = 10;
    for (const TDirEntry* directory : state.directoryTableB)
        if (directory != state.root)
            size += PathTableRecordLength(2 * directory->folderEntry->JolietIdentifier().size());
    return size;
}

RockRidgeOptions RockRidgeOptionsOf(const TEngineState& state)
{
    RockRidgeOptions options;
    options.rational = state.rationalRock;
    options.gmtOffset = state.gmtOffset;
    options.layoutTime = state.layoutTime;
    return options;
}

// The entry a "." or ".." record of directory stands for (null for the root).
const TFileEntry* FolderEntryOf(const TDirEntry& directory)
{
    return directory.parent == &directory || !directory.parent ? nullptr : directory.folderEntry;
}

// The system use field of one record of the primary tree. The layout and the header build call
// this for the same records in the same order, so that the continuation pieces land where the
// layout reserved them.
PlacedSystemUse RockRidgeField(const TEngineState& state, const RockRidgeOptions& options,
                               ContinuationArea& area, uint32_t areaStart,
                               const TDirEntry& directory, const TFileEntry* entry, RecordRole role,
                               size_t identifierLength, IsoRecordKind kind = IsoRecordKind::Plain)
{
    const TDirEntry* named = role == RecordRole::Self     ? &directory
                             : role == RecordRole::Parent ? directory.parent
                                                          : nullptr;
    const TFileEntry* subject = named ? FolderEntryOf(*named) : entry;
    const bool root = role == RecordRole::Self && &directory == state.root;
    const TDirEntry* folder = named ? named : entry && entry->IsFolder() ? entry->directory : nullptr;
    std::vector<SystemUseEntry> entries = RockRidgeEntries(subject, folder, role, root, options);
    const TRelocation* plan = state.relocation.get();
    if (kind == IsoRecordKind::ChildLink)
        entries.push_back(EncodeRelocationLink('C', IsoExtentOf(state, *entry->directory)));
    else if (kind == IsoRecordKind::Relocated)
        entries.push_back(EncodeRelocated());
    else if (plan && role == RecordRole::Parent && plan->Moved(directory))
        entries.push_back(EncodeRelocationLink('P', IsoExtentOf(state, *directory.parent)));
    return PlaceSystemUse(entries, SystemUseRoom(identifierLength), area, areaStart);
}

// Sizes every directory of one hierarchy and places it in its area; returns the area's sectors.
Result<uint32_t> PlaceDirectories(TEngineState& state, bool joliet,
                                  ContinuationArea* rockRidge = nullptr)
{
    uint64_t used = 0;
    std::vector<TDirEntry*> directories;
    if (joliet)
        for (const auto& directory : state.directoryTableA)
            directories.push_back(directory.get());
    else
        directories = IsoDirectories(state);
    RockRidgeOptions options = RockRidgeOptionsOf(state);
    std::unordered_map<const TDirEntry*, uint32_t> subfolders;
    if (rockRidge) {
        subfolders = CountSubfolders(directories);
        options.subfolderCounts = &subfolders;
    }
    for (TDirEntry* directory : directories) {
        DirectorySizer sizer;
        if (rockRidge) {
            const auto self = RockRidgeField(state, options, *rockRidge, 0, *directory, nullptr,
                                             RecordRole::Self, 1);
            const auto parent = RockRidgeField(state, options, *rockRidge, 0, *directory, nullptr,
                                               RecordRole::Parent, 1);
            sizer = DirectorySizer(2 * RecordLength(1) + uint32_t(self.inRecord.size()) +
                                   uint32_t(parent.inRecord.size()));
        }
        auto size = [&](const TFileEntry& entry, IsoRecordKind kind) {
            const size_t identifierLength =
                joliet ? 2 * entry.JolietIdentifier().size() : entry.isoIdentifier.size();
            const uint32_t length = RecordLength(identifierLength);
            const uint32_t records = entry.IsFolder() ? 1 : ExtentCount(entry.size);
            for (uint32_t i = 0; i < records; ++i) {
                uint32_t systemUse = 0;
                if (rockRidge)
                    systemUse =
                        uint32_t(RockRidgeField(state, options, *rockRidge, 0, *directory, &entry,
                                                RecordRole::Entry, identifierLength, kind)
                                     .inRecord.size());
                sizer.Add(length + systemUse);
            }
        };
        if (joliet)
            for (const TFileEntry* entry = directory->firstEntry; entry; entry = entry->next)
                size(*entry, IsoRecordKind::Plain);
        else
            ForEachIsoRecord(state, *directory, size);
        const uint64_t bytes = uint64_t(sizer.Sectors()) * kSectorSize;
        if (bytes > UINT32_MAX)
            return MakeError(ErrorKind::InvalidInput, "a folder holds too many entries for one "
                                                      "directory extent");
        if (joliet) {
            directory->jolietExtentOffset = uint32_t(used);
            directory->jolietExtentSize = uint32_t(bytes);
        } else {
            directory->isoExtentOffset = uint32_t(used);
            directory->isoExtentSize = uint32_t(bytes);
        }
        used += sizer.Sectors();
        if (used > UINT32_MAX / 2)
            return MakeError(ErrorKind::InvalidInput, "the directories do not fit in an image");
    }
    return uint32_t(used);
}

// Compares the write position with the sector the layout chose and writes nothing itself. It also
// exposes an earlier Append that returned an empty span, since that leaves the position behind.
Status Check(THeaderOutput& out, uint64_t expectedSector, const char* what)
{
    if (out.Position() != expectedSector * kSectorSize)
        return MakeError(ErrorKind::Internal,
                         std::string("the header went astray before the ") + what + " (sector " +
                             std::to_string(out.Position() / kSectorSize) + ", laid out at " +
                             std::to_string(expectedSector) + ")");
    return {};
}

class HeaderBuilder
{
public:
    HeaderBuilder(TEngineState& state, THeaderOutput& out) : m_state(state), m_out(out) {}

    Status Build();

private:
    // Turns an image sector into the address recorded on the disc: with startAddress 10,000,
    // sector 24 is recorded as 10,024.
    uint32_t Address(uint32_t relativeSector) const
    {
        return relativeSector + m_state.startAddress;
    }
    VolumeDescriptor PrimaryFields() const;
    Status WriteDescriptor(const VolumeDescriptor& descriptor);
    Status WritePathTables(bool joliet);
    Status WriteDirectories(bool joliet);
    Status WriteDirectory(const TDirEntry& directory, bool joliet);

    TEngineState& m_state;
    THeaderOutput& m_out;
    // The primary tree's continuation areas, filled while its directories are written.
    ContinuationArea m_rockRidgeArea;
    std::vector<uint8_t> m_rockRidgeBytes;
    std::unordered_map<const TDirEntry*, uint32_t> m_subfolders;
    RockRidgeOptions m_rockRidgeOptions;
};

VolumeDescriptor HeaderBuilder::PrimaryFields() const
{
    VolumeDescriptor d;
    d.type = 1;
    d.version = 1;
    d.fileStructureVersion = 1;
    d.volumeIdentifier = AsciiUpper(m_state.volumeId.substr(0, 32));
    d.volumeSpaceSize = m_state.totalSectors + m_state.volumeAddend;
    // ECMA-119 8.4.9: bytes 88 to 119 of the primary descriptor are zero. An escape sequence
    // there makes readers that look for the first descriptor with one (isoinfo -J) take the
    // primary tree for the Joliet tree.
    d.jolietEscape = false;
    d.pathTableSize = m_state.isoPathTableSize;
    d.lPathTable = Address(m_state.isoLTable);
    d.mPathTable = Address(m_state.isoMTable);
    d.rootExtent = Address(m_state.root->isoExtentOffset + m_state.isoDirectoryArea);
    d.rootDataLength = m_state.root->isoExtentSize;
    d.recorded = m_state.layoutTime;
    return d;
}

Status HeaderBuilder::WriteDescriptor(const VolumeDescriptor& descriptor)
{
    if (!EncodeVolumeDescriptor(descriptor, m_out.Append(kSectorSize)))
        return MakeError(ErrorKind::Internal, "a volume descriptor could not be encoded");
    return {};
}

Status HeaderBuilder::WritePathTables(bool joliet)
{
    std::vector<PathTableRecord> records;
    std::vector<const TDirEntry*> scratch;
    const TRelocation* plan = joliet ? nullptr : m_state.relocation.get();
    const auto& order = joliet ? scratch : IsoPathTableOrder(m_state, scratch);
    if (joliet)
        scratch.assign(m_state.directoryTableB.begin(), m_state.directoryTableB.end());
    records.reserve(order.size());
    for (const TDirEntry* directory : order) {
        PathTableRecord record;
        if (directory == m_state.root)
            record.identifier.assign(1, '\0');
        else if (joliet)
            record.identifier = Ucs2BigEndian(directory->folderEntry->JolietIdentifier());
        else
            record.identifier = IsoIdentifier(*directory);
        record.extent = joliet
                            ? Address(directory->jolietExtentOffset + m_state.jolietDirectoryArea)
                            : Address(directory->isoExtentOffset + m_state.isoDirectoryArea);
        record.parentNumber = plan ? plan->number.at(&plan->IsoParent(*directory))
                                   : directory->parent->pathTableNumber;
        records.push_back(std::move(record));
    }
    const uint32_t size = joliet ? m_state.jolietPathTableSize : m_state.isoPathTableSize;
    const uint32_t first = joliet ? m_state.jolietLTable : m_state.isoLTable;
    const uint32_t sectors = SectorsFor(size);
    for (int table = 0; table < 2; ++table) {
        if (auto status = Check(m_out, first + uint64_t(table) * sectors, "path table"); !status)
            return status;
        if (!EncodePathTable(records, table == 1, m_out.Append(size_t(sectors) * kSectorSize)))
            return MakeError(ErrorKind::Internal, "a path table ran past its sectors");
    }
    return {};
}

Status HeaderBuilder::WriteDirectory(const TDirEntry& directory, bool joliet)
{
    const uint32_t area = joliet ? m_state.jolietDirectoryArea : m_state.isoDirectoryArea;
    auto extentOf = [&](const TDirEntry& d) {
        return Address(area + (joliet ? d.jolietExtentOffset : d.isoExtentOffset));
    };
    auto sizeOf = [&](const TDirEntry& d) { return joliet ? d.jolietExtentSize : d.isoExtentSize; };

    std::span<uint8_t> extent = m_out.Append(sizeOf(directory));
    if (extent.size() != sizeOf(directory))
        return MakeError(ErrorKind::Internal, "a directory ran past the header");
    DirectoryExtentWriter writer(extent);
    const bool rockRidge = m_state.rockRidge && !joliet;
    bool placed = true;
    // The system use field of a record, its continuation pieces copied into the area.
    auto systemUse = [&](const TFileEntry* entry, RecordRole role, size_t identifierLength,
                         IsoRecordKind kind = IsoRecordKind::Plain) {
        PlacedSystemUse field = RockRidgeField(m_state, m_rockRidgeOptions, m_rockRidgeArea,
                                               Address(m_state.rockRidgeArea), directory, entry,
                                               role, identifierLength, kind);
        for (const auto& piece : field.pieces) {
            if (piece.offset + piece.bytes.size() > m_rockRidgeBytes.size()) {
                placed = false;
                break;
            }
            std::copy(piece.bytes.begin(), piece.bytes.end(),
                      m_rockRidgeBytes.begin() + std::ptrdiff_t(piece.offset));
        }
        return std::move(field.inRecord);
    };

    const uint8_t self[1] = {0};
    const uint8_t parent[1] = {1};
    // "." and ".." carry the dates of the folders they name, the root the layout's.
    auto dateOf = [&](const TDirEntry& d) {
        const TFileEntry* named = FolderEntryOf(d);
        return named ? MakeRecordDate(named->modificationTime, m_state.gmtOffset)
                     : MakeRecordDate(SystemTimeFromUnix(m_state.layoutTime), 0);
    };
    DirectoryRecord dot;
    dot.date = dateOf(directory);
    dot.extent = extentOf(directory);
    dot.dataLength = sizeOf(directory);
    dot.flags = kFlagDirectory;
    dot.identifier = self;
    // In the primary tree a moved directory's ".." is rr_moved (its PL names the real parent).
    const TDirEntry& parentDirectory =
        !joliet && m_state.relocation ? m_state.relocation->IsoParent(directory) : *directory.parent;
    DirectoryRecord dotDot;
    dotDot.date = dateOf(parentDirectory);
    dotDot.extent = extentOf(parentDirectory);
    dotDot.dataLength = sizeOf(parentDirectory);
    dotDot.flags = kFlagDirectory;
    dotDot.identifier = parent;
    std::vector<uint8_t> dotField, dotDotField, field;
    if (rockRidge) {
        dotField = systemUse(nullptr, RecordRole::Self, 1);
        dotDotField = systemUse(nullptr, RecordRole::Parent, 1);
        dot.systemUse = dotField;
        dotDot.systemUse = dotDotField;
    }
    bool ok = writer.Append(dot) && writer.Append(dotDot);

    std::string jolietBytes;
    auto write = [&](const TFileEntry& current, IsoRecordKind kind) {
        if (!ok)
            return;
        const TFileEntry* entry = &current;
        std::string_view identifier = entry->isoIdentifier;
        if (joliet) {
            jolietBytes = Ucs2BigEndian(entry->JolietIdentifier());
            identifier = jolietBytes;
        }
        DirectoryRecord record;
        record.identifier = {reinterpret_cast<const uint8_t*>(identifier.data()),
                             identifier.size()};
        if (rockRidge) {
            field = systemUse(entry, RecordRole::Entry, identifier.size(), kind);
            record.systemUse = field;
        }
        record.date = MakeRecordDate(entry->modificationTime, m_state.gmtOffset);
        const uint8_t hidden =
            (entry->attributes & ~kAttributeHidden) == 0 ? kFlagHidden : uint8_t(0);
        if (kind == IsoRecordKind::ChildLink) {
            // An empty file at the moved directory's place; its CL leads to the directory.
            record.flags = hidden;
            record.extent = extentOf(*entry->directory);
            record.dataLength = 0;
            ok = writer.Append(record);
            return;
        }
        if (entry->IsFolder()) {
            record.flags = kFlagDirectory | hidden;
            record.extent = extentOf(*entry->directory);
            record.dataLength = sizeOf(*entry->directory);
            ok = writer.Append(record);
            return;
        }
        record.flags = hidden;
        if (entry->size == 0) {
            ok = writer.Append(record);
            return;
        }
        uint32_t start = entry->imported ? entry->dataAddress
                                         : Address(entry->dataAddress + m_state.dataAreaStart);
        // ECMA-119 6.5.1: a file of 4 GiB and more is recorded as consecutive extents, each
        // record but the last flagged multi-extent.
        uint64_t remaining = entry->size;
        while (ok && remaining > 0) {
            const uint64_t length = std::min(remaining, kLargestExtentBytes);
            record.extent = start;
            record.dataLength = uint32_t(length);
            remaining -= length;
            record.flags = hidden | (remaining > 0 ? kFlagMultiExtent : uint8_t(0));
            if (rockRidge && remaining != entry->size - length) {
                // Every extent's record carries the entries, as the layout sized them.
                field = systemUse(entry, RecordRole::Entry, identifier.size());
                record.systemUse = field;
            }
            ok = writer.Append(record);
            start += uint32_t(kLargestExtentBytes / kSectorSize);
        }
    };
    if (joliet)
        for (const TFileEntry* entry = directory.firstEntry; ok && entry; entry = entry->next)
            write(*entry, IsoRecordKind::Plain);
    else
        ForEachIsoRecord(m_state, directory, write);
    if (!ok)
        return MakeError(ErrorKind::Internal, "a directory's records ran past its extent");
    if (!placed)
        return MakeError(ErrorKind::Internal, "Rock Ridge continuation areas ran past their "
                                              "sectors");
    return {};
}

Status HeaderBuilder::WriteDirectories(bool joliet)
{
    const uint32_t area = joliet ? m_state.jolietDirectoryArea : m_state.isoDirectoryArea;
    if (auto status = Check(m_out, area, joliet ? "Joliet directories" : "directories"); !status)
        return status;
    const bool rockRidge = m_state.rockRidge && !joliet;
    if (rockRidge) {
        m_rockRidgeArea = ContinuationArea();
        m_rockRidgeBytes.assign(size_t(m_state.rockRidgeSectors) * kSectorSize, 0);
        m_subfolders = CountSubfolders(IsoDirectories(m_state));
        m_rockRidgeOptions = RockRidgeOptionsOf(m_state);
        m_rockRidgeOptions.subfolderCounts = &m_subfolders;
    }
    if (joliet) {
        for (const auto& directory : m_state.directoryTableA)
            if (auto status = WriteDirectory(*directory, joliet); !status)
                return status;
    } else {
        for (const TDirEntry* directory : IsoDirectories(m_state))
            if (auto status = WriteDirectory(*directory, joliet); !status)
                return status;
    }
    if (!rockRidge)
        return {};
    if (m_rockRidgeArea.Sectors() != m_state.rockRidgeSectors)
        return MakeError(ErrorKind::Internal, "the Rock Ridge continuation areas took " +
                                                  std::to_string(m_rockRidgeArea.Sectors()) +
                                                  " sectors, laid out as " +
                                                  std::to_string(m_state.rockRidgeSectors));
    if (auto status = Check(m_out, m_state.rockRidgeArea, "Rock Ridge continuation areas");
        !status)
        return status;
    std::span<uint8_t> continuationSectors = m_out.Append(m_rockRidgeBytes.size());
    if (continuationSectors.size() != m_rockRidgeBytes.size())
        return MakeError(ErrorKind::Internal, "the Rock Ridge continuation areas ran past the "
                                              "header");
    std::copy(m_rockRidgeBytes.begin(), m_rockRidgeBytes.end(), continuationSectors.begin());
    return {};
}

Status HeaderBuilder::Build()
{
    m_out.Append(16 * kSectorSize); // ECMA-119 6.2.1: the system area

    const VolumeDescriptor primary = PrimaryFields();
    if (auto status = WriteDescriptor(primary); !status)
        return status;
    if (!m_state.bootImagePath.empty()) {
        if (!m_state.bootHooks)
            return MakeError(ErrorKind::Internal, "a boot image is set but no El Torito writer");
        if (auto status = m_state.bootHooks->WriteBootRecord(m_state, m_out.Append(kSectorSize));
            !status)
            return status;
    }
    if (m_state.iso9660v1999) {
        // ECMA-119 2nd edition 8.5: the enhanced volume descriptor shares the primary tree.
        VolumeDescriptor enhanced = primary;
        enhanced.type = 2;
        enhanced.version = 2;
        enhanced.fileStructureVersion = 2;
        enhanced.jolietEscape = false;
        if (auto status = WriteDescriptor(enhanced); !status)
            return status;
    }
    if (m_state.joliet) {
        VolumeDescriptor joliet = primary;
        joliet.type = 2;
        joliet.volumeIdentifier =
            Ucs2BigEndian(CutAtCharacter(m_state.volumeIdWide, 16));
        joliet.jolietEscape = true;
        joliet.pathTableSize = m_state.jolietPathTableSize;
        joliet.lPathTable = Address(m_state.jolietLTable);
        joliet.mPathTable = Address(m_state.jolietMTable);
        joliet.rootExtent = Address(m_state.root->jolietExtentOffset + m_state.jolietDirectoryArea);
        joliet.rootDataLength = m_state.root->jolietExtentSize;
        if (auto status = WriteDescriptor(joliet); !status)
            return status;
    }
    if (auto status = Check(m_out, m_state.terminatorSector, "terminator"); !status)
        return status;
    if (!EncodeTerminator(m_out.Append(kSectorSize)))
        return MakeError(ErrorKind::Internal, "the terminator could not be encoded");
    if (m_state.udfBridge) {
        if (auto status = m_state.udfHooks->WriteVolumeStructures(m_state, m_out); !status)
            return status;
        if (auto status = Check(m_out, 259, "path tables"); !status)
            return status;
    }
    if (auto status = WritePathTables(false); !status)
        return status;
    if (m_state.joliet)
        if (auto status = WritePathTables(true); !status)
            return status;
    if (auto status = WriteDirectories(false); !status)
        return status;
    if (m_state.joliet)
        if (auto status = WriteDirectories(true); !status)
            return status;
    if (!m_state.bootImagePath.empty()) {
        if (auto status = Check(m_out, m_state.bootCatalogSector, "boot catalog"); !status)
            return status;
        if (auto status = m_state.bootHooks->WriteBootCatalog(m_state, m_out.Append(kSectorSize));
            !status)
            return status;
    }
    if (m_state.paddingCount > 0)
        m_out.Append(size_t(m_state.paddingCount) * kSectorSize);
    return Check(m_out, m_state.headerSectors, "end of the header");
}

// A file that cannot be opened is named now rather than after minutes of writing. Many files
// are tried by a few threads at once (opening is most of the cost of a tree of small files),
// while the layout goes on with what does not depend on them; the first file of the table that
// fails is the one named, as when they are tried in turn.
class TSourceCheck
{
public:
    explicit TSourceCheck(const TEngineState& state)
    {
        for (const auto& entry : state.fileTable)
            if (entry->hasSourcePath && !entry->imported && !entry->IsFolder() && entry->size > 0)
                m_sources.push_back(entry);
        m_errors.assign(m_sources.size(), 0);
        const size_t threads =
            m_sources.empty()
                ? 0
                : std::max<size_t>(
                      1, std::min<size_t>(m_sources.size() / kChunk,
                                          std::min(4u, std::thread::hardware_concurrency())));
        try {
            for (size_t i = 0; i < threads; ++i)
                m_threads.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            // Out of threads: the ones started share the files, or Wait tries them in turn.
        }
    }
    ~TSourceCheck() { Join(); }
    TSourceCheck(const TSourceCheck&) = delete;
    TSourceCheck& operator=(const TSourceCheck&) = delete;

    Status Wait()
    {
        if (m_threads.empty())
            Work();
        Join();
        const size_t failed = m_firstFailed.load();
        if (failed == SIZE_MAX)
            return {};
        return MakeError(ErrorKind::Io, m_sources[failed]->SourcePath() + " cannot be opened: " +
                                            std::strerror(m_errors[failed]));
    }

private:
    static constexpr size_t kChunk = 256;

    void Join()
    {
        for (auto& thread : m_threads)
            thread.join();
        m_threads.clear();
    }

    void Work()
    {
        for (;;) {
            const size_t begin = m_nextChunk.fetch_add(1) * kChunk;
            if (begin >= m_sources.size() || begin > m_firstFailed.load())
                return;
            const size_t end = std::min(begin + kChunk, m_sources.size());
            for (size_t i = begin; i < end; ++i) {
                const int fd = ::open(m_sources[i]->SourcePath().c_str(),
                                      O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
                if (fd >= 0) {
                    ::close(fd);
                    continue;
                }
                m_errors[i] = errno;
                size_t seen = m_firstFailed.load();
                while (i < seen && !m_firstFailed.compare_exchange_weak(seen, i)) {
                }
                break;
            }
        }
    }

    std::vector<const TFileEntry*> m_sources;
    std::vector<int> m_errors;
    std::atomic<size_t> m_nextChunk{0};
    std::atomic<size_t> m_firstFailed{SIZE_MAX};
    std::vector<std::thread> m_threads;
};

} // namespace

// Hands out the next count bytes and moves the position past them. When too few remain it returns
// an empty span and leaves the position alone. The position never exceeds the buffer size, so the
// subtraction cannot wrap.
std::span<uint8_t> THeaderOutput::Append(size_t count)
{
    if (count > m_buffer.size() - m_position)
        return {};
    std::span<uint8_t> out(m_buffer.data() + m_position, count);
    m_position += count;
    return out;
}

Result<uint32_t> PrepareImageChecked(TEngineState& state)
{
    state.engineStatus = kStatusLayout;
    state.prepared = false;
    state.layoutError.clear();
    struct StatusReset
    {
        TEngineState& state;
        ~StatusReset() { state.engineStatus = kStatusIdle; }
    } statusReset{state};

    if (!state.root)
        ClearCompilation(state);
    if (state.directoryTableA.size() > kMostDirectories)
        return MakeError(ErrorKind::InvalidInput,
                         "the compilation has " +
                             std::to_string(state.directoryTableA.size() - 1) +
                             " folders besides the root; ISO 9660 path tables hold at most "
                             "65,535 folders, the root included");
    if (state.udfBridge && !state.udfHooks)
        return MakeError(ErrorKind::InvalidInput, "this build has no UDF bridge writer");
    state.layoutTime = state.clock.nowUtc ? state.clock.nowUtc() : 0;
    if (!state.bootImagePath.empty() && !state.bootHooks)
        return MakeError(ErrorKind::InvalidInput, "this build has no El Torito writer");

    // Naming and ordering the tree cannot fail and leave the source paths alone: they run while
    // the sources are tried, and a source that cannot be opened is still the first error.
    TSourceCheck sources(state);
    AssignDiscNames(state);
    ComputeDepths(state);
    SortTree(state);
    state.relocation = PlanRelocation(state);
    if (auto opened = sources.Wait(); !opened)
        return opened.GetError();

    uint64_t next = 17; // ECMA-119 6.2.1: the primary descriptor at 16
    if (state.iso9660v1999)
        ++next;
    if (!state.bootImagePath.empty())
        ++next;
    if (state.joliet)
        ++next;
    state.terminatorSector = uint32_t(next);
    next = state.terminatorSector + 1;
    if (state.udfBridge) {
        if (auto status = state.udfHooks->Initialise(state, state.terminatorSector); !status)
            return status.GetError();
        next = 259;
    }

    state.isoPathTableSize = IsoPathTableSize(state);
    state.isoLTable = uint32_t(next);
    next += SectorsFor(state.isoPathTableSize);
    state.isoMTable = uint32_t(next);
    next += SectorsFor(state.isoPathTableSize);
    state.jolietPathTableSize = 0;
    if (state.joliet) {
        state.jolietPathTableSize = JolietPathTableSize(state);
        state.jolietLTable = uint32_t(next);
        next += SectorsFor(state.jolietPathTableSize);
        state.jolietMTable = uint32_t(next);
        next += SectorsFor(state.jolietPathTableSize);
    }

    uint32_t serial = 1; // the root
    for (const auto& entry : state.fileTable)
        entry->rockRidgeSerial = ++serial;
    ShareHardLinks(state);
    ContinuationArea continuations;
    auto isoSectors = PlaceDirectories(state, false, state.rockRidge ? &continuations : nullptr);
    if (!isoSectors)
        return isoSectors.GetError();
    state.isoDirectoryArea = uint32_t(next);
    state.isoDirectorySectors = *isoSectors;
    next += *isoSectors;
    state.rockRidgeArea = uint32_t(next);
    state.rockRidgeSectors = state.rockRidge ? continuations.Sectors() : 0;
    next += state.rockRidgeSectors;
    state.jolietDirectorySectors = 0;
    if (state.joliet) {
        auto jolietSectors = PlaceDirectories(state, true);
        if (!jolietSectors)
            return jolietSectors.GetError();
        state.jolietDirectoryArea = uint32_t(next);
        state.jolietDirectorySectors = *jolietSectors;
        next += *jolietSectors;
    }
    if (!state.bootImagePath.empty())
        state.bootCatalogSector = uint32_t(next++);
    state.paddingCount = next < 150 ? int32_t(150 - next) : 0;
    if (next < 150)
        next = 150; // file data never starts before sector 150
    state.headerSectors = uint32_t(next);

    auto fileSectors = AssignDataAddresses(state);
    if (!fileSectors)
        return fileSectors.GetError();
    state.fileDataSectors = *fileSectors;
    if (!state.bootImagePath.empty()) {
        state.bootImageSector = uint32_t(next);
        next += SectorsFor(state.bootImageSize);
    }
    state.udfMetadataSectors = 0;
    if (state.udfBridge) {
        auto metadata = state.udfHooks->PlaceMetadata(state, uint32_t(next));
        if (!metadata)
            return metadata.GetError();
        next += *metadata;
        state.udfMetadataSectors = *metadata;
    }
    state.dataAreaStart = uint32_t(next);
    uint64_t end = next + uint64_t(state.fileDataSectors);
    if (state.udfBridge)
        end += 1; // the closing anchor (ECMA-167 3/8.4.2.1)
    const uint64_t total = (end + kSectorsPerBlock - 1) / kSectorsPerBlock * kSectorsPerBlock;
    if (total + state.volumeAddend > UINT32_MAX)
        return MakeError(ErrorKind::InvalidInput,
                         "the image would hold more than 2^32 sectors (8 TiB)");
    state.totalSectors = uint32_t(total);
    if (state.udfBridge)
        state.udfHooks->SetPartitionBounds(state, state.dataAreaStart, state.totalSectors - 1);

    state.prepared = true;
    return uint32_t(state.dataAreaStart + state.fileDataSectors + (state.udfBridge ? 1 : 0));
}

// Folds the checked result into a plain number. Only this wrapper fills layoutError; a direct
// caller of PrepareImageChecked gets the message in the returned error.
uint32_t PrepareImage(TEngineState& state)
{
    auto result = PrepareImageChecked(state);
    if (!result) {
        state.layoutError = result.GetError().message;
        return 0;
    }
    return *result;
}

Status BuildHeader(TEngineState& state)
{
    if (!state.prepared)
        return MakeError(ErrorKind::InvalidInput, "the compilation has not been laid out");
    if (state.udfBridge && !state.udfMetadataAside)
        state.udfHooks->RestartMetadata(state);
    state.headerBuffer.assign(size_t(state.headerSectors) * kSectorSize, 0);
    THeaderOutput out(state.headerBuffer);
    HeaderBuilder builder(state, out);
    if (auto status = builder.Build(); !status) {
        state.headerBuffer.clear();
        return status;
    }
    return {};
}

} // namespace quillmere::image
