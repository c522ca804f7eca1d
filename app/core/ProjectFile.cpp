/*
 * Saves a project as a table with two keyed binary records, the node tree and the volume name, and
 * reads it back. Writing goes from EncodeProject through SerializeTree and SerializeNode to
 * EncodeNodeRecord; reading mirrors it with DecodeProject, DeserializeTree and DecodeNodeRecord.
 * The tree bytes carry no field tags, so the writing and reading sides must change together.
 * Damage inside the tree is not returned as an error: the nodes read up to that point are kept and
 * the project is marked incomplete.
 */
#include "ProjectFile.h"

#include "TableCodec.h"
#include "TableFile.h"
#include "common/ByteReader.h"
#include "common/FieldWriter.h"

#include <bit>
#include <cstring>

namespace quillmere {
namespace {

constexpr uint8_t kTreeMagic[4] = {'Q', 'M', 'P', 'T'};
constexpr int64_t kTreeRecordKey = 1;
constexpr int64_t kVolumeNameRecordKey = 2;

std::span<const uint8_t> AsBytes(const QByteArray& bytes)
{
    return {reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())};
}

QString TextFrom(std::span<const uint8_t> bytes)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(uint8_t(value >> shift));
}

// Writes the tree in pre-order: child count, record length, record, then each child with its whole
// subtree. The count comes first because the reader uses it to know when a sibling list is full.
void SerializeNode(const ProjectNode& node, std::vector<uint8_t>& out)
{
    PutU32(out, uint32_t(node.children.size()));
    const std::vector<uint8_t> record = EncodeNodeRecord(node.data);
    PutU32(out, uint32_t(record.size()));
    out.insert(out.end(), record.begin(), record.end());
    for (const ProjectNode& child : node.children)
        SerializeNode(child, out);
}

} // namespace

std::vector<uint8_t> EncodeNodeRecord(const QueueNodeData& node)
{
    const QByteArray name = node.Name.toUtf8();
    const QByteArray path = node.Path.toUtf8();
    const QByteArray typeName = node.TypeName.toUtf8();
    const size_t l1 = size_t(name.size()), l2 = size_t(path.size()), l3 = size_t(typeName.size());
    const size_t l = l1 + l2 + l3;
    // The fixed part must hold three 4-byte lengths and 40 bytes of numbers and flags, 52 bytes
    // together; the texts come on top.
    std::vector<uint8_t> out(kNodeRecordFixedSize + l);
    FieldWriter w(out);
    w.At(0).U32Le(uint32_t(l1)).Bytes(AsBytes(name));
    // Each offset is the fixed bytes so far plus the texts already written. With a name of 2
    // bytes, a path of 1 and an empty type name, the path length is at 6, the type name length at
    // 11 and the attributes at 15.
    w.At(4 + l1).U32Le(uint32_t(l2)).Bytes(AsBytes(path));
    w.At(8 + l1 + l2).U32Le(uint32_t(l3)).Bytes(AsBytes(typeName));
    w.At(12 + l).U32Le(node.Attributes);
    // bit_cast stores the exact bit pattern of the double, so the value comes back unchanged, with
    // no rounding through text or integers.
    w.At(16 + l).U64Le(std::bit_cast<uint64_t>(node.Modified));
    w.At(24 + l).U32Le(uint32_t(node.OpenIconIndex));
    w.At(28 + l).U32Le(uint32_t(node.IconIndex));
    w.At(32 + l).U64Le(uint64_t(node.Size));
    w.At(40 + l).U64Le(std::bit_cast<uint64_t>(node.Duration));
    w.At(48 + l).U8(node.IsFolder ? 1 : 0);
    w.At(49 + l).U8(node.IconsCached ? 1 : 0);
    w.At(50 + l).U8(node.DetailsLoaded ? 1 : 0);
    w.At(51 + l).U8(node.IsAudio ? 1 : 0);
    w.Finish(out.size());
    return out;
}

std::optional<QueueNodeData> DecodeNodeRecord(std::span<const uint8_t> record)
{
    ByteReader r(record);
    QueueNodeData node;
    auto text = [&r]() -> std::optional<QString> {
        const uint32_t length = r.U32Le();
        // The length comes from the file, so it is compared with what is left before any bytes are
        // taken.
        if (r.Failed() || length > r.Remaining())
            return std::nullopt;
        return TextFrom(r.Bytes(length));
    };
    auto name = text();
    if (!name)
        return std::nullopt;
    auto path = text();
    if (!path)
        return std::nullopt;
    auto typeName = text();
    if (!typeName)
        return std::nullopt;
    node.Name = std::move(*name);
    node.Path = std::move(*path);
    node.TypeName = std::move(*typeName);
    node.Attributes = r.U32Le();
    node.Modified = std::bit_cast<double>(r.U64Le());
    node.OpenIconIndex = int32_t(r.U32Le());
    node.IconIndex = int32_t(r.U32Le());
    node.Size = int64_t(r.U64Le());
    node.Duration = std::bit_cast<double>(r.U64Le());
    node.IsFolder = r.U8() != 0;
    r.U8(); // IconsCached: icons are looked up again after loading
    node.DetailsLoaded = r.U8() != 0;
    node.IsAudio = r.U8() != 0;
    // The fixed-width reads above are not checked one by one; this single test covers them.
    // Leftover bytes are refused too, so a record must match the layout exactly.
    if (r.Failed() || r.Remaining() != 0)
        return std::nullopt;
    return node;
}

std::vector<uint8_t> SerializeTree(const std::vector<ProjectNode>& roots)
{
    std::vector<uint8_t> out(std::begin(kTreeMagic), std::end(kTreeMagic));
    PutU32(out, uint32_t(roots.size()));
    for (const ProjectNode& root : roots)
        SerializeNode(root, out);
    return out;
}

TreeReadResult DeserializeTree(std::span<const uint8_t> bytes)
{
    TreeReadResult result;
    // Eight bytes are the least a tree can have: the four-byte mark and the root count. A tree
    // without roots is just that and is complete.
    if (bytes.size() < 8 || std::memcmp(bytes.data(), kTreeMagic, 4) != 0) {
        result.complete = false;
        return result;
    }
    ByteReader r(bytes);
    r.At(4);
    // Each level: the sibling list being filled and how many nodes it still expects.
    struct Level
    {
        std::vector<ProjectNode>* siblings;
        uint32_t remaining;
    };
    // An explicit stack replaces recursion, so deeply nested input does not use up the call stack.
    // A level is popped once its remaining count reaches 0, and reading goes on with the parent's
    // next sibling.
    std::vector<Level> stack;
    stack.push_back({&result.roots, r.U32Le()});
    constexpr size_t kSmallestNode = 8 + kNodeRecordFixedSize;
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.remaining == 0) {
            stack.pop_back();
            continue;
        }
        --level.remaining;
        const uint32_t childCount = r.U32Le();
        const uint32_t recordLength = r.U32Le();
        // The order matters: recordLength must be known to fit before it is subtracted. Each child
        // needs at least kSmallestNode bytes, so a count of 2 is refused unless twice that many
        // follow the record. The product is taken in 64 bits because a 32-bit one could wrap and
        // let a huge count through.
        if (r.Failed() || recordLength > r.Remaining() ||
            uint64_t(childCount) * kSmallestNode > r.Remaining() - recordLength) {
            result.complete = false;
            break;
        }
        auto node = DecodeNodeRecord(r.Bytes(recordLength));
        if (!node) {
            result.complete = false;
            break;
        }
        std::vector<ProjectNode>* siblings = level.siblings;
        siblings->push_back({std::move(*node), {}});
        if (childCount > 0) {
            // At the depth limit the node just added is kept, but its children are not read and
            // the whole read stops there.
            if (stack.size() >= kMaxProjectDepth) {
                result.complete = false;
                break;
            }
            // The pointer into the sibling list stays valid because nothing is added to that list
            // until the child level has been popped. The level reference must not be used after
            // this push, which may move the stack's elements.
            stack.push_back({&siblings->back().children, childCount});
        }
    }
    // Bytes after the last expected node also mark the tree incomplete, though every node was read
    // and is returned.
    if (result.complete && r.Remaining() != 0)
        result.complete = false;
    return result;
}

Result<std::vector<uint8_t>> EncodeProject(const std::vector<ProjectNode>& tree,
                                           const QString& volumeName)
{
    Table table;
    table.fields = {{"C", TableFieldType::Integer}, {"A", TableFieldType::Binary}};
    const std::vector<uint8_t> treeBytes = SerializeTree(tree);
    const QByteArray volume = volumeName.toUtf8();
    // std::string serves as a byte container here, so zero bytes inside the tree are kept.
    table.records.push_back({kTreeRecordKey, std::string(treeBytes.begin(), treeBytes.end())});
    table.records.push_back({kVolumeNameRecordKey, volume.toStdString()});
    return EncodeTable(table);
}

Result<Project> DecodeProject(std::span<const uint8_t> bytes)
{
    auto table = DecodeTable(bytes);
    if (!table)
        return table.GetError();
    const std::vector<TableField> expected{{"C", TableFieldType::Integer},
                                           {"A", TableFieldType::Binary}};
    // Checked before the loop, where std::get would throw on a cell of another type.
    if (table->fields != expected)
        return MakeError(ErrorKind::InvalidInput,
                         "not a project file (fields C integer and A binary expected)");
    Project project;
    for (const TableRecord& record : table->records) {
        const int64_t key = std::get<int64_t>(record[0]);
        const std::string& value = std::get<std::string>(record[1]);
        const std::span<const uint8_t> valueBytes(reinterpret_cast<const uint8_t*>(value.data()),
                                                  value.size());
        // Records are matched by key, not by position. Other keys are skipped, and if a key occurs
        // twice the later record replaces the earlier one.
        if (key == kTreeRecordKey) {
            TreeReadResult tree = DeserializeTree(valueBytes);
            project.tree = std::move(tree.roots);
            project.treeComplete = tree.complete;
        } else if (key == kVolumeNameRecordKey) {
            project.volumeName = TextFrom(valueBytes);
        }
    }
    return project;
}

Status SaveProject(const std::filesystem::path& path, const std::vector<ProjectNode>& tree,
                   const QString& volumeName)
{
    auto bytes = EncodeProject(tree, volumeName);
    if (!bytes)
        return bytes.GetError();
    return WriteFileAtomically(path, *bytes);
}

Result<Project> LoadProject(const std::filesystem::path& path)
{
    auto bytes = ReadWholeFile(path);
    if (!bytes)
        return bytes.GetError();
    auto project = DecodeProject(*bytes);
    // A decoding error knows nothing of the file, so the path is put in front of its message while
    // its kind is kept. An incomplete tree does not come this way; callers have to look at
    // treeComplete.
    if (!project)
        return MakeError(project.GetError().kind,
                         path.string() + ": " + project.GetError().message);
    return project;
}

} // namespace quillmere
