#pragma once
// Project files (".kvx"): a table file (see TableCodec.h) with an integer key field C and a
// binary value field A. Record 1 holds the compilation tree, record 2 the volume name (UTF-8).
//
// Tree bytes: the magic "QMPT", the number of top-level nodes (4 bytes), then every node
// depth-first: its number of children (4 bytes), the length of its node record (4 bytes), the
// node record, then its children. Node record (all little-endian, texts UTF-8, no terminator):
//
//   0       4   length L1 of Name          16+L  8  Modified (IEEE double, days since 1899-12-30)
//   4       L1  Name                        24+L  4  OpenIconIndex (signed)
//   4+L1    4   length L2 of Path           28+L  4  IconIndex (signed)
//   8+L1    L2  Path                        32+L  8  Size (signed)
//   8+L1+L2 4   length L3 of TypeName       40+L  8  Duration (IEEE double, seconds; -1: no audio)
//   12+..   L3  TypeName                    48+L  1  IsFolder
//   12+L    4   Attributes                  49+L  1  IconsCached (ignored on reading)
//                                           50+L  1  DetailsLoaded
//   where L = L1 + L2 + L3                  51+L  1  IsAudio          (52 + L bytes in all)

#include "common/Result.h"

#include <QString>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace quillmere {

struct QueueNodeData
{
    QString Name;
    QString Path;
    QString TypeName;
    uint32_t Attributes = 0;
    double Modified = 0;
    int32_t OpenIconIndex = -1;
    int32_t IconIndex = -1;
    int64_t Size = 0;
    double Duration = -1;
    bool IsFolder = false;
    bool IconsCached = false;
    bool DetailsLoaded = false;
    bool IsAudio = false;
    bool operator==(const QueueNodeData&) const = default;
};

struct ProjectNode
{
    QueueNodeData data;
    std::vector<ProjectNode> children;
    bool operator==(const ProjectNode&) const = default;
};

inline constexpr size_t kNodeRecordFixedSize = 52;
// Deeper trees are cut at this depth when read (no file system nests folders this far).
inline constexpr size_t kMaxProjectDepth = 1024;

std::vector<uint8_t> EncodeNodeRecord(const QueueNodeData& node);
// Reads one record; IconsCached comes back false. Empty when the bytes are not one whole record.
std::optional<QueueNodeData> DecodeNodeRecord(std::span<const uint8_t> record);

std::vector<uint8_t> SerializeTree(const std::vector<ProjectNode>& roots);

struct TreeReadResult
{
    std::vector<ProjectNode> roots;
    bool complete = true; // false when a node could not be read; the nodes before it are kept
};
TreeReadResult DeserializeTree(std::span<const uint8_t> bytes);

struct Project
{
    std::optional<std::vector<ProjectNode>> tree; // absent when the file has no record 1
    std::optional<QString> volumeName;            // absent when the file has no record 2
    bool treeComplete = true;
};

Result<std::vector<uint8_t>> EncodeProject(const std::vector<ProjectNode>& tree,
                                           const QString& volumeName);
// Rejects anything that is not a project table; a damaged tree record still yields the nodes
// read before the damage (treeComplete false).
Result<Project> DecodeProject(std::span<const uint8_t> bytes);

Status SaveProject(const std::filesystem::path& path, const std::vector<ProjectNode>& tree,
                   const QString& volumeName);
Result<Project> LoadProject(const std::filesystem::path& path);

} // namespace quillmere
