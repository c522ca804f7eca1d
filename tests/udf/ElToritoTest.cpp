/*
 * Checks which boot image sizes are accepted, the bytes of the El Torito boot record and boot
 * catalog, and the check of a boot image file on disk. The two encoders get sectors filled with
 * EEh, so a byte they leave unwritten shows up as a difference. The last test works on real files
 * in a temporary folder of its own.
 */
#include "UdfTestBytes.h"
#include "image/ElToritoCatalog.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <vector>

using namespace quillmere;
using namespace quillmere::image;
using quillmere::test::Le16;
using quillmere::test::Le32;

TEST(ElTorito, EmulationFollowsTheImageSize)
{
    struct Case
    {
        uint64_t size;
        bool accepted;
        BootMediaType type;
        uint16_t count;
    };
    // Sizes must match exactly: 4096 is a multiple of 2048 and 1474561 is one byte over a
    // diskette, yet both are refused. In the refused rows type and count are not looked at.
    const std::vector<Case> cases = {
        {2048, true, BootMediaType::NoEmulation, 4},
        {1228800, true, BootMediaType::Diskette1200, 1},
        {1474560, true, BootMediaType::Diskette1440, 1},
        {2949120, true, BootMediaType::Diskette2880, 1},
        {0, false, {}, 0},
        {512, false, {}, 0},
        {4096, false, {}, 0},
        {1474561, false, {}, 0},
    };
    for (const Case& c : cases) {
        const std::optional<BootEmulation> emulation = BootEmulationForSize(c.size);
        ASSERT_EQ(emulation.has_value(), c.accepted) << c.size;
        if (emulation) {
            EXPECT_EQ(emulation->mediaType, c.type);
            EXPECT_EQ(emulation->sectorCount, c.count);
        }
    }
}

TEST(ElTorito, BootRecordIsGolden)
{
    std::vector<uint8_t> sector(2048, 0xEE);
    ASSERT_TRUE(EncodeBootRecord(0x12345, sector));
    std::vector<uint8_t> expected(2048, 0);
    // The length 30 (7 bytes of header, 23 of text) must be given because the string starts with a
    // zero byte, where a plain C string would end.
    const std::string head = std::string("\0CD001\1EL TORITO SPECIFICATION", 30);
    std::copy(head.begin(), head.end(), expected.begin());
    // The catalog's sector number is little-endian at byte 71, so 0x12345 becomes 45 23 01 00.
    expected[71] = 0x45;
    expected[72] = 0x23;
    expected[73] = 0x01;
    EXPECT_EQ(sector, expected);
}

TEST(ElTorito, CatalogEntriesAndChecksum)
{
    std::vector<uint8_t> sector(2048, 0xEE);
    ASSERT_TRUE(Encode(BootCatalog{{BootMediaType::NoEmulation, 4}, 0x0102}, sector));
    // The checksum word at 28 has to make the 16 words of the first 32 bytes add up to 0 modulo
    // 10000h.
    unsigned sum = 0;
    for (size_t i = 0; i < 32; i += 2)
        sum += Le16(sector, i);
    EXPECT_EQ(sum & 0xFFFF, 0u);
    const std::string id = "Tonal CD/DVD Burner";
    EXPECT_EQ(std::string(sector.begin() + 4, sector.begin() + 4 + id.size()), id);
    // The checksum of this ID string: -(0001h + the ID words + AA55h) modulo 10000h.
    EXPECT_EQ(Le16(sector, 28), 0x7D3F);
    const std::vector<uint8_t> entry{0x88, 0, 0, 0, 0, 0, 4, 0, 0x02, 0x01, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(sector.begin() + 32, sector.begin() + 44), entry);
    EXPECT_EQ(sector[30], 0x55);
    EXPECT_EQ(sector[31], 0xAA);
    EXPECT_TRUE(std::all_of(sector.begin() + 44, sector.end(), [](uint8_t b) { return b == 0; }));

    // Encoding into the used sector again shows that the new values replace the earlier ones.
    ASSERT_TRUE(Encode(BootCatalog{{BootMediaType::Diskette1440, 1}, 7}, sector));
    EXPECT_EQ(sector[33], 2);
    EXPECT_EQ(Le16(sector, 38), 1);
    EXPECT_EQ(Le32(sector, 40), 7u);
}

TEST(ElTorito, CheckBootImageRefusesOtherSizesWithAClearMessage)
{
    const auto folder =
        std::filesystem::path(::testing::TempDir()) / ("eltorito-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    auto make = [&](const char* name, size_t size) {
        const auto path = folder / name;
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is returned.
        std::ofstream(path, std::ios::binary) << std::string(size, '\x90');
        return path.string();
    };
    Result<BootImageInfo> good = CheckBootImage(make("floppy.img", 1474560));
    ASSERT_TRUE(good.Ok());
    EXPECT_EQ(good->size, 1474560u);
    EXPECT_EQ(good->emulation.mediaType, BootMediaType::Diskette1440);

    Result<BootImageInfo> odd = CheckBootImage(make("odd.img", 3000));
    ASSERT_FALSE(odd.Ok());
    EXPECT_EQ(odd.GetError().kind, ErrorKind::InvalidInput);
    EXPECT_NE(odd.GetError().message.find("odd.img"), std::string::npos);
    EXPECT_NE(odd.GetError().message.find("3000 bytes"), std::string::npos);
    EXPECT_NE(odd.GetError().message.find("2048"), std::string::npos);

    Result<BootImageInfo> missing = CheckBootImage((folder / "none.img").string());
    ASSERT_FALSE(missing.Ok());
    EXPECT_EQ(missing.GetError().kind, ErrorKind::Io);
    EXPECT_FALSE(CheckBootImage(folder.string()).Ok()); // a folder is not a boot image
    std::filesystem::remove_all(folder);
}
