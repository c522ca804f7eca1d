/*
 * Checks how a project's node tree and volume name become bytes and are read back, from a single
 * node record up to a file on disk. Helpers build sample nodes, which then pass through encoder
 * and decoder, are compared with a byte list, or are cut and altered before decoding. Some tests
 * fill the surrounding table by hand, because that lets them choose the record keys and their
 * order. The tests share no state, and the files they write go into a temporary folder of their
 * own.
 */
#include "TestFolder.h"
#include "core/ConfigTable.h"
#include "core/ProjectFile.h"
#include "core/TableCodec.h"

#include <gtest/gtest.h>

using namespace quillmere;

namespace {

// The sign of the duration decides IsAudio: the default -1 gives false, 212.25 gives true.
// IconsCached is not set here, because the decoder does not restore it and a true value would
// break the equality checks after a round trip.
QueueNodeData File(const QString& name, int64_t size, double duration = -1)
{
    QueueNodeData node;
    node.Name = name;
    node.Path = "/home/user/" + name;
    node.TypeName = "MP3 audio";
    node.Attributes = 0x20;
    node.Modified = 45721.5;
    node.OpenIconIndex = 3;
    node.IconIndex = -7;
    node.Size = size;
    node.Duration = duration;
    node.IsAudio = duration >= 0;
    node.DetailsLoaded = true;
    return node;
}

QueueNodeData Folder(const QString& name)
{
    QueueNodeData node;
    node.Name = name;
    node.IsFolder = true;
    node.Attributes = 16;
    return node;
}

// The tree covers what the format has to carry: three levels, an empty folder, non-ASCII names and
// a size of 8,000,000,000 bytes, which does not fit in 32 bits. The truncation test relies on the
// last top-level node being a small file with the whole "Musique été" subtree before it.
std::vector<ProjectNode> SampleTree()
{
    ProjectNode music{Folder("Musique été"), {}};
    music.children.push_back({File("01 - 日本の歌.mp3", 5'000'000, 212.25), {}});
    ProjectNode deep{Folder("Ünterordner"), {{File("big.iso", 8'000'000'000), {}}}};
    music.children.push_back(std::move(deep));
    music.children.push_back({Folder("empty"), {}});
    return {std::move(music), {File("readme.txt", 1234), {}}};
}

// Wraps hand-made records in a valid table, so that only their content is under test. Each record
// needs an int64_t key and then a std::string, in the order of the two fields. Key 1 holds the
// serialized tree and key 2 the volume name.
std::vector<uint8_t> ProjectBytes(const std::vector<TableRecord>& records)
{
    Table table{{{"C", TableFieldType::Integer}, {"A", TableFieldType::Binary}}, records};
    auto bytes = EncodeTable(table);
    EXPECT_TRUE(bytes);
    return *bytes;
}

// Binary cells are passed as std::string. Building the string from a range keeps the zero bytes,
// where a C string would end at the first one.
std::string Bytes(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

TEST(ProjectFile, NodeRecordGoldenLayout)
{
    QueueNodeData node;
    node.Name = "é";
    node.Path = "";
    node.TypeName = "T";
    node.Attributes = 0x01020304;
    node.Modified = 1.0;
    node.OpenIconIndex = -1;
    node.IconIndex = 2;
    // The eight bytes all differ, so a wrong byte order or a swapped half shows at once: the
    // lowest byte, 8, comes first.
    node.Size = 0x0102030405060708;
    node.Duration = -1.0;
    node.IsFolder = true;
    node.IconsCached = true;
    node.IsAudio = true;
    // Text lengths count bytes, not characters: "é" is one character but has the length 2. The
    // fields add up to 55 bytes.
    const std::vector<uint8_t> expected{
        2,    0,    0,    0,    0xc3, 0xa9,             // Name, UTF-8
        0,    0,    0,    0,                            // Path
        1,    0,    0,    0,    'T',                    // TypeName
        4,    3,    2,    1,                            // Attributes
        0,    0,    0,    0,    0,    0,    0xf0, 0x3f, // Modified 1.0
        0xff, 0xff, 0xff, 0xff, 2,    0,    0,    0,    // icon indexes
        8,    7,    6,    5,    4,    3,    2,    1,    // Size
        0,    0,    0,    0,    0,    0,    0xf0, 0xbf, // Duration -1.0
        1,    1,    0,    1};                           // flags
    EXPECT_EQ(EncodeNodeRecord(node), expected);
    auto decoded = DecodeNodeRecord(expected);
    ASSERT_TRUE(decoded);
    node.IconsCached = false; // never trusted from a file
    EXPECT_EQ(*decoded, node);
    // Without its last flag byte the record is refused as a whole; the flag does not fall back to
    // a default.
    EXPECT_FALSE(DecodeNodeRecord(std::span(expected).first(expected.size() - 1)));
}

TEST(ProjectFile, RoundTripsTreesAndVolumeNames)
{
    const struct
    {
        const char* what;
        std::vector<ProjectNode> tree;
        QString volume;
    } cases[] = {
        {"empty compilation", {}, ""},
        {"nested, non-ASCII", SampleTree(), "Ferien 2025 — 夏"},
    };
    for (const auto& c : cases) {
        auto bytes = EncodeProject(c.tree, c.volume);
        ASSERT_TRUE(bytes) << c.what;
        auto project = DecodeProject(*bytes);
        ASSERT_TRUE(project) << c.what;
        // An empty compilation still has a tree, with no nodes in it. That differs from a project
        // without a tree record, where this value is not set.
        ASSERT_TRUE(project->tree) << c.what;
        EXPECT_EQ(*project->tree, c.tree) << c.what;
        EXPECT_TRUE(project->treeComplete);
        EXPECT_EQ(project->volumeName, c.volume) << c.what;
    }
    TestFolder folder;
    const auto path = folder / "Urlaub.kvx";
    ASSERT_TRUE(SaveProject(path, SampleTree(), "Backup"));
    auto loaded = LoadProject(path);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded->tree, SampleTree());
    EXPECT_EQ(loaded->volumeName, "Backup");
}

TEST(ProjectFile, RecordOrderAndMissingRecords)
{
    const std::vector<uint8_t> tree = SerializeTree(SampleTree());
    // The volume name comes first here, with an unknown key 7 in between. Records must be found by
    // key, not by position, and unknown keys must not disturb the rest.
    auto reversed = DecodeProject(ProjectBytes({{int64_t(2), std::string("Vol")},
                                                {int64_t(7), std::string("ignored")},
                                                {int64_t(1), Bytes(tree)}}));
    ASSERT_TRUE(reversed);
    EXPECT_EQ(reversed->tree, SampleTree());
    EXPECT_EQ(reversed->volumeName, "Vol");

    auto onlyVolume = DecodeProject(ProjectBytes({{int64_t(2), std::string("Only")}}));
    ASSERT_TRUE(onlyVolume);
    EXPECT_FALSE(onlyVolume->tree); // the compilation stays as it was
    EXPECT_EQ(onlyVolume->volumeName, "Only");
}

TEST(ProjectFile, DamagedTreesKeepTheNodesReadBeforeTheDamage)
{
    const std::vector<uint8_t> tree = SerializeTree(SampleTree());
    // Cut in the middle of the last top-level node: the first subtree survives whole.
    std::vector<uint8_t> cut(tree.begin(), tree.end() - 10);
    // The table is encoded after the cut, so its own checksum is right and the damage is met by
    // the tree reader alone. Decoding still succeeds and reports the loss through treeComplete.
    auto project = DecodeProject(ProjectBytes({{int64_t(1), Bytes(cut)}}));
    ASSERT_TRUE(project);
    EXPECT_FALSE(project->treeComplete);
    ASSERT_EQ(project->tree->size(), 1u);
    EXPECT_EQ((*project->tree)[0], SampleTree()[0]);

    // Every truncation and a claimed child count far beyond the data end cleanly.
    for (size_t length = 0; length < tree.size(); ++length) {
        TreeReadResult partial = DeserializeTree(std::span(tree).first(length));
        EXPECT_FALSE(partial.complete) << length;
    }
    std::vector<uint8_t> boastful = tree;
    // Byte 4 is the low byte of the count that follows the four magic letters. The real count of 2
    // becomes 255, far more nodes than the data holds.
    boastful[4] = 0xff; // top-level count
    EXPECT_FALSE(DeserializeTree(boastful).complete);

    // A chain nested deeper than the limit is cut at the limit without exhausting the stack.
    std::vector<uint8_t> deep{'Q', 'M', 'P', 'T', 1, 0, 0, 0};
    const std::vector<uint8_t> record = EncodeNodeRecord(Folder("d"));
    for (size_t depth = 0; depth < kMaxProjectDepth + 10; ++depth) {
        // Each level is written as child count, record size and record, followed by its child. The
        // last level gets the count 0, so the chain itself is complete and only the depth limit
        // can stop the reader.
        const uint32_t children = depth + 1 < kMaxProjectDepth + 10 ? 1 : 0;
        for (uint32_t v : {children, uint32_t(record.size())})
            for (int shift = 0; shift < 32; shift += 8)
                deep.push_back(uint8_t(v >> shift));
        deep.insert(deep.end(), record.begin(), record.end());
    }
    TreeReadResult chain = DeserializeTree(deep);
    EXPECT_FALSE(chain.complete);
    // depth counts the steps from the root down to the deepest node, one less than the number of
    // nodes: a chain of three nodes ends with 2.
    size_t depth = 0;
    for (const ProjectNode* node = &chain.roots.at(0); !node->children.empty();
         node = &node->children[0])
        ++depth;
    EXPECT_EQ(depth + 1, kMaxProjectDepth);
}

TEST(ProjectFile, RejectsFilesThatAreNoProject)
{
    TestFolder folder;
    // This table is well formed, but both its fields are text, while a project has an integer and
    // a binary field. It must be refused for its field types, not for damage.
    Table config{{{"C", TableFieldType::Text}, {"A", TableFieldType::Text}},
                 {{std::string("1"), std::string("x")}}};
    auto configBytes = EncodeTable(config);
    ASSERT_TRUE(configBytes);
    EXPECT_FALSE(DecodeProject(*configBytes));
    auto good = EncodeProject(SampleTree(), "v");
    ASSERT_TRUE(good);
    EXPECT_FALSE(DecodeProject(std::span(*good).first(good->size() / 2)));
    EXPECT_FALSE(DecodeProject({}));
    EXPECT_FALSE(LoadProject(folder / "missing.kvx"));
}

TEST(ProjectFile, ReadsTheFuzzSeedsWrittenByAnIndependentEncoder)
{
    // The seeds were written by a separate script from the documented layout; reading them
    // checks the layout itself, not only our own round trip.
    const std::filesystem::path seeds = std::filesystem::path(QUILLMERE_SOURCE_DIR) / "fuzz/seeds";
    auto project = LoadProject(seeds / "fuzz_project/two-files.kvx");
    ASSERT_TRUE(project) << project.GetError().message;
    ASSERT_TRUE(project->tree);
    ASSERT_EQ(project->tree->size(), 2u);
    const ProjectNode& music = (*project->tree)[0];
    EXPECT_EQ(music.data.Name, "Music");
    EXPECT_TRUE(music.data.IsFolder);
    ASSERT_EQ(music.children.size(), 1u);
    EXPECT_EQ(music.children[0].data.Path, "/home/u/song.mp3");
    EXPECT_EQ(music.children[0].data.Size, 12345);
    EXPECT_EQ((*project->tree)[1].data.Name, QString::fromUtf8("日本.txt"));
    EXPECT_EQ(project->volumeName, "Backup");

    ConfigTable config;
    ASSERT_TRUE(config.LoadConfig(seeds / "fuzz_table_codec/config.cfg"));
    // The fallback values "" and 0 differ from the expected ones, so a key that was not found
    // cannot pass.
    EXPECT_EQ(config.ReadStringSetting("5.1", ""), QString::fromUtf8("Ferien — été"));
    EXPECT_EQ(config.ReadIntSetting("1.5", 0), 8);
}
