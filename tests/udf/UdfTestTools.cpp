#include "UdfTestTools.h"

#include "QemuGuest.h"
#include "UdfTestTree.h"
#include "image/UdfBridge.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace quillmere::image;

namespace quillmere::test {

namespace {

std::u16string Wide(const std::string& utf8)
{
    // The test names are ASCII or two-byte UTF-8.
    std::u16string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = utf8[i];
        // The lead byte gives five bits and the next byte six: C3 A9 becomes (0x03 << 6) | 0x29 =
        // U+00E9. A three-byte sequence would come out wrong, so test names must stay below
        // U+0800.
        if (c < 0x80)
            out += char16_t(c);
        else
            out += char16_t(((c & 0x1F) << 6) | (utf8[++i] & 0x3F));
    }
    return out;
}

} // namespace

std::string RunTool(const std::string& command, int* status)
{
    CommandResult result = ShellWithErrors(command);
    if (status)
        *status = result.status;
    return result.output;
}

std::string ReadWholeFile(const fs::path& path)
{
    return ReadFile(path);
}

void WriteRandomFile(const fs::path& path, size_t size, unsigned seed)
{
    fs::create_directories(path.parent_path());
    // The standard fixes the output of mt19937, so a seed gives the same bytes on every run; size
    // 0 leaves an empty file.
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = char(random());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::map<std::string, std::string> Md5Tree(const fs::path& root)
{
    std::map<std::string, std::string> sums;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file())
            continue;
        // md5sum prints 32 hex digits before the name, and only those are kept.
        const std::string line = RunTool("md5sum " + Quote(entry.path().string()));
        sums["./" + fs::relative(entry.path(), root).string()] = line.substr(0, 32);
    }
    return sums;
}

void BuildUdfOnlyImage(const fs::path& source, uint32_t base, const fs::path& out)
{
    UdfTestTree tree(SystemTimeFromUnix(std::chrono::duration_cast<std::chrono::seconds>(
                                            std::chrono::system_clock::now().time_since_epoch())
                                            .count()));
    std::vector<std::pair<const TFileEntry*, fs::path>> files;
    uint32_t nextData = 0;
    std::vector<std::pair<TDirEntry*, fs::path>> pending = {{&tree.Root(), source}};
    while (!pending.empty()) {
        auto [dir, path] = pending.back();
        pending.pop_back();
        std::vector<fs::directory_entry> entries(fs::directory_iterator(path), {});
        std::sort(entries.begin(), entries.end());
        for (const fs::directory_entry& entry : entries) {
            const std::u16string name = Wide(entry.path().filename().string());
            if (entry.is_directory()) {
                pending.push_back({&tree.Folder(*dir, name), entry.path()});
                continue;
            }
            const uint64_t size = entry.file_size();
            files.push_back({&tree.File(*dir, name, size, size ? nextData : 0), entry.path()});
            nextData += uint32_t((size + 2047) / 2048);
        }
    }

    UdfBridge bridge;
    bridge.Initialise(u"QUILLMERE_UDF_INTEROP_TEST", std::chrono::system_clock::now(), 15);
    Result<uint32_t> metadata = bridge.PlaceMetadata(tree.Root(), 0, UdfBridge::kFirstFreeSector);
    ASSERT_TRUE(metadata.Ok());
    const uint32_t dataStart = UdfBridge::kFirstFreeSector + *metadata;
    const uint32_t total = (dataStart + nextData + 1 + 31) / 32 * 32;
    bridge.SetPartitionBounds(dataStart, total - 1);
    bridge.SetBase(base);

    std::vector<uint8_t> image(size_t(total) * 2048, 0);
    std::span<uint8_t> all(image);
    ASSERT_TRUE(
        bridge.WriteVolumeStructures(all.subspan(16 * 2048, bridge.VolumeStructureSectors() * 2048))
            .Ok());
    ASSERT_TRUE(bridge
                    .GenerateMetadata(
                        all.subspan(UdfBridge::kFirstFreeSector * 2048, size_t(*metadata) * 2048))
                    .Ok());
    for (const auto& [file, path] : files)
        if (file->size) {
            const std::string bytes = ReadWholeFile(path);
            std::copy(bytes.begin(), bytes.end(),
                      image.begin() + (size_t(dataStart) + file->dataAddress) * 2048);
        }
    ASSERT_TRUE(bridge.EncodeClosingAnchor(all.subspan(size_t(total - 1) * 2048, 2048)));

    // Earlier sessions: zeros, with the volume recognition sequence an earlier UDF session
    // leaves at sector 16 (readers of plain files look there before they seek an anchor).
    std::vector<uint8_t> earlier(size_t(base) * 2048, 0);
    if (base >= 19) {
        EncodeVolumeStructureDescriptor("BEA01", std::span(earlier).subspan(16 * 2048, 2048));
        EncodeVolumeStructureDescriptor("NSR02", std::span(earlier).subspan(17 * 2048, 2048));
        EncodeVolumeStructureDescriptor("TEA01", std::span(earlier).subspan(18 * 2048, 2048));
    }
    std::ofstream file(out, std::ios::binary);
    file.write(reinterpret_cast<const char*>(earlier.data()), std::streamsize(earlier.size()));
    file.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
}

std::string RunUdfGuest(const fs::path& image, uint32_t session)
{
    if (!HaveTool("qemu-system-x86_64"))
        return {};
    const fs::path kit = fs::path(QUILLMERE_BINARY_DIR) / "qemu-guests" / "udf";
    int status = -1;
    RunTool(Quote(std::string(QUILLMERE_SOURCE_DIR) + "/tests/udf/make-udf-guest.sh") + " " +
                Quote(kit.string()),
            &status);
    if (status != 0)
        return {};
    const fs::path log = image.parent_path() / (image.filename().string() + ".console");
    // The guest's exit status is not looked at; the console log alone tells the caller what
    // happened. The session option is passed only for an appended image.
    RunTool(QemuGuestCommand(kit, "-cdrom " + Quote(image.string()), log, 90,
                             session ? "udfsession=" + std::to_string(session) : "", 256));
    return ReadWholeFile(log);
}

std::map<std::string, std::string> GuestMd5s(const std::string& console)
{
    std::map<std::string, std::string> sums;
    std::istringstream lines(console);
    std::string line;
    while (std::getline(lines, line)) {
        // A console may end its lines with CR LF; a CR left on the path would keep it from
        // matching the key in Md5Tree.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Only lines shaped like md5sum output count: 32 characters, two spaces, then a path of at
        // least one character. Kernel messages fall through.
        if (line.size() > 34 && line[32] == ' ' && line[33] == ' ')
            sums[line.substr(34)] = line.substr(0, 32);
    }
    return sums;
}

} // namespace quillmere::test
