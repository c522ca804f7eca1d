#pragma once
// Reading the directory tree of a session already on a disc (ISO 9660 with Joliet or
// ISO 9660:1999 names), so that a new session can list the earlier files by their recorded
// addresses. The reader is a pure function over a sector-reading callable: the recorder passes
// READ (10) of its drive, tests pass an image file. Discs are outside data: the walk is bounded
// (depth, directory size, entry counts, directory extents that overlap, the sectors read in
// all) and skips what it cannot trust, collecting each anomaly as a line of text.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillmere::image {

constexpr size_t kImportSectorSize = 2048;

// Reads one 2048-byte sector at an absolute address; false when it cannot be read.
using ReadSectorFunction = std::function<bool(uint32_t sector, std::span<uint8_t> out)>;

enum class ImportedNameForm
{
    Joliet,       // supplementary descriptor with a Joliet escape sequence: UCS-2 names
    Iso9660v1999, // supplementary descriptor without one (ISO 9660:1999): 8-bit long names
    Primary,      // primary descriptor only: 8-bit names with the version suffix cut
};

// ECMA-119 9.1.5 recording date, as recorded (the offset from GMT kept apart).
struct RecordedTime
{
    uint16_t year = 1970;
    uint8_t month = 1;
    uint8_t day = 1;
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;
    int8_t gmtOffset = 0; // 15-minute intervals east of GMT
};

struct ImportedEntry
{
    std::u16string name;
    bool directory = false;
    uint32_t extent = 0; // absolute sector of the data (files) or of the directory extent
    uint64_t size = 0;   // file length in bytes
    RecordedTime recorded;
    std::vector<ImportedEntry> children; // directories only
    // Rock Ridge (RRIP 1.12) of the primary tree, when the session has it.
    bool hasPosix = false;
    uint32_t mode = 0, links = 1, uid = 0, gid = 0;
    int64_t modificationTime = 0; // seconds since 1970 UTC (TF), when hasModification
    bool hasModification = false;
    std::string posixName;  // the name bytes of NM; empty when there were none
    std::string linkTarget; // SL, for symbolic links
};

struct ImportedSession
{
    bool found = false; // false: no ISO 9660 descriptor in sectors 16 to 31 of the track
    ImportedNameForm nameForm = ImportedNameForm::Primary;
    bool rockRidge = false; // the primary tree with Rock Ridge was read (preferred to Joliet)
    uint32_t descriptorSector = 0;
    uint32_t volumeSpaceSize = 0;
    std::vector<ImportedEntry> entries; // the root directory's entries
    uint32_t fileCount = 0;
    uint32_t directoryCount = 0;
    std::vector<std::string> anomalies; // what was skipped and why
};

struct SessionImportLimits
{
    uint32_t maximumDepth = 64;
    uint32_t maximumDirectorySectors = 16384; // 32 MiB of directory records
    uint32_t maximumFiles = 200000;
    uint32_t maximumDirectories = 65000;
    // Directory sectors read in all: readBudgetFactor times the recorded volume size (at least
    // minimumReadBudget sectors).
    uint32_t readBudgetFactor = 4;
    uint32_t minimumReadBudget = 1024;
};

// Reads the tree of the session whose track starts at `trackStart`. A Joliet tree is preferred,
// then an ISO 9660:1999 tree, then the primary one; with `preferIso9660v1999` the 1999 tree
// comes first.
ImportedSession ReadSessionTree(const ReadSectorFunction& read, uint32_t trackStart,
                                bool preferIso9660v1999 = false,
                                const SessionImportLimits& limits = {});

// The volume space size (ECMA-119 8.4.8) of the supplementary or else the primary descriptor in
// sectors 16 to 31 after `start`; nothing when there is no ISO 9660 descriptor. An overwritable
// disc is extended after the volume that is already on it.
std::optional<uint32_t> FindVolumeSpaceSize(const ReadSectorFunction& read, uint32_t start = 0);

struct TEngineState;
struct TDirEntry;

// Adds the session's tree to the compilation under `destination` as imported entries: folders
// through folder creation, files at their recorded addresses without a source. Names the tree
// refuses or the add-file handler skips are left out. Returns the entries added.
uint32_t AddImportedTree(TEngineState& state, TDirEntry& destination,
                         const ImportedSession& session);

} // namespace quillmere::image
