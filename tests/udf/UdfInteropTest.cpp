// The UDF bridge read by third-party readers: udfinfo (udftools) and 7-Zip, on images that hold
// only the UDF structures and the file data, at block 0 and appended after earlier sessions.

#include "image/UdfBridge.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace quillmere;
using namespace quillmere::image;
namespace fs = std::filesystem;

namespace {

std::string RunTool(const std::string& command, int* status = nullptr)
{
    std::string output;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    const int rc = ::pclose(pipe);
    if (status)
        *status = WEXITSTATUS(rc);
    return output;
}

bool Have(const char* tool)
{
    return RunTool(std::string("command -v ") + tool + " >/dev/null && echo yes").find("yes") == 0;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::u16string Wide(const std::string& utf8)
{
    // The test names are ASCII or two-byte UTF-8.
    std::u16string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = utf8[i];
        if (c < 0x80)
            out += char16_t(c);
        else
            out += char16_t(((c & 0x1F) << 6) | (utf8[++i] & 0x3F));
    }
    return out;
}

class UdfInterop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!Have("udfinfo") || !Have("7z"))
            GTEST_SKIP() << "udfinfo or 7z missing";
        m_folder = fs::path(::testing::TempDir()) /
                   ("udf-interop-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_folder);
        fs::create_directories(m_folder / "source");
    }
    void TearDown() override
    {
        if (!m_folder.empty())
            fs::remove_all(m_folder);
    }

    void AddFile(const std::string& relative, size_t size, unsigned seed)
    {
        const fs::path path = m_folder / "source" / relative;
        fs::create_directories(path.parent_path());
        std::mt19937 random(seed);
        std::string bytes(size, '\0');
        for (char& c : bytes)
            c = char(random());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // Mirrors the source folder into nodes (sorted names, files given consecutive data sectors)
    // and writes base sectors of "earlier sessions" followed by the image.
    fs::path BuildImage(uint32_t base)
    {
        std::vector<UdfNode> nodes(1);
        nodes[0].directory = true;
        std::vector<fs::path> sources(1);
        uint32_t nextData = 0;
        std::vector<std::pair<uint32_t, fs::path>> pending = {{0, m_folder / "source"}};
        while (!pending.empty()) {
            auto [dir, path] = pending.back();
            pending.pop_back();
            std::vector<fs::directory_entry> entries(fs::directory_iterator(path), {});
            std::sort(entries.begin(), entries.end());
            for (const fs::directory_entry& entry : entries) {
                UdfNode node;
                node.name = Wide(entry.path().filename().string());
                node.directory = entry.is_directory();
                if (!node.directory) {
                    node.size = entry.file_size();
                    node.dataSector = node.size ? nextData : 0;
                    nextData += uint32_t((node.size + 2047) / 2048);
                }
                const uint32_t index = uint32_t(nodes.size());
                nodes[dir].children.push_back(index);
                nodes.push_back(node);
                sources.push_back(entry.path());
                if (node.directory)
                    pending.push_back({index, entry.path()});
            }
        }

        UdfBridge bridge;
        bridge.Initialise(u"QUILLMERE_UDF_INTEROP_TEST", std::chrono::system_clock::now(), 15);
        Result<uint32_t> metadata = bridge.PlaceMetadata(nodes, UdfBridge::kFirstFreeSector);
        EXPECT_TRUE(metadata.Ok());
        const uint32_t dataStart = UdfBridge::kFirstFreeSector + *metadata;
        const uint32_t total = (dataStart + nextData + 1 + 31) / 32 * 32;
        bridge.SetPartitionBounds(dataStart, total - 1);
        bridge.SetBase(base);

        std::vector<uint8_t> image(size_t(total) * 2048, 0);
        std::span<uint8_t> all(image);
        EXPECT_TRUE(bridge
                        .WriteVolumeStructures(
                            all.subspan(16 * 2048, bridge.VolumeStructureSectors() * 2048))
                        .Ok());
        EXPECT_TRUE(bridge
                        .GenerateMetadata(all.subspan(UdfBridge::kFirstFreeSector * 2048,
                                                      size_t(*metadata) * 2048))
                        .Ok());
        for (size_t i = 1; i < nodes.size(); ++i)
            if (!nodes[i].directory && nodes[i].size) {
                const std::string bytes = ReadFile(sources[i]);
                std::copy(bytes.begin(), bytes.end(),
                          image.begin() + (size_t(dataStart) + nodes[i].dataSector) * 2048);
            }
        EXPECT_TRUE(bridge.EncodeClosingAnchor(all.subspan(size_t(total - 1) * 2048, 2048)));

        const fs::path out = m_folder / "image.udf";
        std::ofstream file(out, std::ios::binary);
        // Earlier sessions: zeros, with the volume recognition sequence an earlier UDF session
        // leaves at sector 16 (readers of plain files look there before they seek an anchor).
        std::vector<uint8_t> earlier(size_t(base) * 2048, 0);
        if (base >= 19) {
            EncodeVolumeStructureDescriptor("BEA01", std::span(earlier).subspan(16 * 2048, 2048));
            EncodeVolumeStructureDescriptor("NSR02", std::span(earlier).subspan(17 * 2048, 2048));
            EncodeVolumeStructureDescriptor("TEA01", std::span(earlier).subspan(18 * 2048, 2048));
        }
        file.write(reinterpret_cast<const char*>(earlier.data()), std::streamsize(earlier.size()));
        file.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
        return out;
    }

    void ExpectExtractionEqualsSource(const fs::path& image)
    {
        const fs::path out = m_folder / "extracted";
        int status = -1;
        const std::string log =
            RunTool("7z x -tudf -y -o'" + out.string() + "' '" + image.string() + "'", &status);
        ASSERT_EQ(status, 0) << log;
        EXPECT_EQ(log.find("WARNING"), std::string::npos) << log;
        size_t compared = 0;
        for (const fs::directory_entry& entry :
             fs::recursive_directory_iterator(m_folder / "source")) {
            const fs::path relative = fs::relative(entry.path(), m_folder / "source");
            // 7-Zip puts the volume label folder first when the image has one.
            fs::path extracted = out / relative;
            ASSERT_TRUE(fs::exists(extracted)) << relative << "\n" << log;
            if (entry.is_regular_file()) {
                EXPECT_EQ(ReadFile(extracted), ReadFile(entry.path())) << relative;
                ++compared;
            }
        }
        EXPECT_GT(compared, 0u);
    }

    fs::path m_folder;
};

} // namespace

TEST_F(UdfInterop, UdfinfoAndSevenZipReadTheTree)
{
    AddFile("readme.txt", 1234, 1);
    AddFile("Empty", 0, 2);
    AddFile("Sub/Inner/deep.bin", 70000, 3);
    AddFile("Sub/\xc3\xa9t\xc3\xa9.dat", 2048, 4);
    AddFile("Sub/exact-block.bin", 65536, 5);
    AddFile(std::string(140, 'n') + ".txt", 10, 6);
    const fs::path image = BuildImage(0);

    int status = -1;
    const std::string info = RunTool("udfinfo '" + image.string() + "'", &status);
    EXPECT_EQ(status, 0) << info;
    EXPECT_NE(info.find("label=QUILLMERE_UDF_INTEROP_TEST"), std::string::npos) << info;
    EXPECT_NE(info.find("udfrev=1.50"), std::string::npos) << info;
    EXPECT_NE(info.find("numfiles=6"), std::string::npos) << info;
    EXPECT_NE(info.find("numdirs=3"), std::string::npos) << info;

    const std::string list = RunTool("7z l -tudf '" + image.string() + "'", &status);
    EXPECT_EQ(status, 0) << list;
    EXPECT_NE(list.find("Sub/Inner/deep.bin"), std::string::npos) << list;
    EXPECT_NE(list.find(std::string(123, 'n') + ".txt"), std::string::npos) << list;

    // The shortened name is the only one that differs from the source.
    fs::rename(m_folder / "source" / (std::string(140, 'n') + ".txt"),
               m_folder / "source" / (std::string(123, 'n') + ".txt"));
    ExpectExtractionEqualsSource(image);
}

TEST_F(UdfInterop, AppendedSessionReadsLikeOneAtBlockZero)
{
    AddFile("a.txt", 5000, 7);
    AddFile("Folder/b.bin", 300000, 8);
    const uint32_t base = 20000;
    const fs::path image = BuildImage(base);

    int status = -1;
    const std::string info = RunTool(
        "udfinfo --startblock=" + std::to_string(base) + " '" + image.string() + "'", &status);
    EXPECT_EQ(status, 0) << info;
    EXPECT_NE(info.find("label=QUILLMERE_UDF_INTEROP_TEST"), std::string::npos) << info;
    EXPECT_NE(info.find("numfiles=2"), std::string::npos) << info;
    EXPECT_NE(info.find("startblock=" + std::to_string(base)), std::string::npos) << info;
    // Every structure where the session really is: recognition, both sequences, the
    // integrity descriptor, the anchors and the partition behind the first anchor.
    for (const char* line :
         {"start=20016, blocks=3, type=VRS", "start=20032, blocks=16, type=MVDS",
          "start=20048, blocks=16, type=RVDS", "start=20064, blocks=1, type=LVID",
          "start=20256, blocks=1, type=ANCHOR", "start=20257, blocks="})
        EXPECT_NE(info.find(line), std::string::npos) << line << "\n" << info;
    EXPECT_EQ(info.find("Warning"), std::string::npos) << info;
    // 7-Zip reads a plain file from block 0 only; that the partition's bytes equal those of
    // the same image at block 0 is checked by the unit tests.
}
