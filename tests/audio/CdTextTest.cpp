#include "audio/CdText.h"

#include <cdio/cdtext.h>
#include <gtest/gtest.h>

namespace quillmere::audio {
namespace {

struct Parsed
{
    std::vector<std::string> titles;
    std::vector<std::string> performers;
    int status = -1;
};

// Reads the packs back with libcdio's CD-Text parser.
Parsed ParseWithLibcdio(std::vector<CdTextPack> packs, size_t tracks)
{
    // The parser takes a single pointer and a length, so the packs are joined end to end first.
    std::vector<uint8_t> bytes;
    for (const CdTextPack& pack : packs) {
        bytes.insert(bytes.end(), pack.begin(), pack.end());
    }
    Parsed parsed;
    cdtext_t* text = cdtext_init();
    parsed.status = cdtext_data_init(text, bytes.data(), bytes.size());
    // Index 0 stands for the whole disc and the tracks follow from 1, so 3 tracks give 4 entries;
    // hence <=.
    for (size_t track = 0; track <= tracks; ++track) {
        const char* title = cdtext_get_const(text, CDTEXT_FIELD_TITLE, track);
        const char* performer = cdtext_get_const(text, CDTEXT_FIELD_PERFORMER, track);
        parsed.titles.push_back(title ? title : "<none>");
        parsed.performers.push_back(performer ? performer : "<none>");
    }
    // The strings were copied above, because the parser's own ones go away here.
    cdtext_destroy(text);
    return parsed;
}

TEST(CdText, PacksReadBackInLibcdio)
{
    CdTextContent content;
    // The album title comes first, then tracks 1 to 3. The empty title reads back as missing, the
    // accented letter survives, and the euro sign comes back as '?'.
    content.titles = {"A Rather Long Album Title", "One", "", "Tr\xC3\xA8s \xE2\x82\xAC"};
    content.performers = {"The Quillmere Players"};
    const std::vector<CdTextPack> packs = EncodeCdText(content, 3);
    ASSERT_FALSE(packs.empty());
    for (size_t i = 0; i < packs.size(); ++i) {
        EXPECT_EQ(packs[i][2], i) << "sequence numbers run through the block";
        // The checksum covers the first 16 bytes of a pack and is stored behind them, high byte
        // first.
        const uint16_t crc = CdTextCrc(packs[i].data(), 16);
        EXPECT_EQ(packs[i][16], crc >> 8);
        EXPECT_EQ(packs[i][17], crc & 0xFF);
    }
    EXPECT_EQ(packs.back()[0], kPackSizeInfo);

    const Parsed parsed = ParseWithLibcdio(packs, 3);
    EXPECT_EQ(parsed.status, 0);
    EXPECT_EQ(parsed.titles, (std::vector<std::string>{"A Rather Long Album Title", "One", "<none>",
                                                       "Tr\xC3\xA8s ?"}));
    EXPECT_EQ(parsed.performers[0], "The Quillmere Players");

    // With nothing but empty texts no packs come out, not even the closing size information.
    CdTextContent none;
    none.titles = {"", ""};
    EXPECT_TRUE(EncodeCdText(none, 1).empty());
}

// Full-width form of ASCII text as UTF-8: how a double-byte block carries it.
std::string FullWidth(const std::string& ascii)
{
    std::string out;
    for (const char c : ascii) {
        const uint32_t wide = c == ' ' ? 0x3000 : 0xFEE0 + static_cast<uint8_t>(c);
        out += static_cast<char>(0xE0 | (wide >> 12));
        out += static_cast<char>(0x80 | ((wide >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (wide & 0x3F));
    }
    return out;
}

// Japanese texts get a second block in MS-JIS that libcdio finds under its language; the
// first block keeps ISO 8859-1 for every reader. (libcdio 2.1 takes the last block's size
// information for every block, so the English block is checked with ASCII texts only.)
TEST(CdText, JapaneseTextsGetAnMsJisBlock)
{
    const std::string spring = "\xE6\x98\xA5";                           // "spring"
    const std::string sakura = "\xE3\x81\x95\xE3\x81\x8F\xE3\x82\x89"; // "sakura"
    CdTextContent content;
    content.titles = {spring, "One", sakura + " 2"};
    content.performers = {"Quillmere", "Ensemble", "Caf\xC3\xA9"};
    const std::vector<CdTextPack> packs = EncodeCdText(content, 2);
    ASSERT_FALSE(packs.empty());
    std::vector<uint8_t> bytes;
    for (const CdTextPack& pack : packs) {
        bytes.insert(bytes.end(), pack.begin(), pack.end());
        const bool japaneseText = (pack[3] & 0x70) == 0x10 && pack[0] != kPackSizeInfo;
        EXPECT_EQ(pack[3] & 0x80, japaneseText ? 0x80 : 0) << "double-byte flag";
    }
    cdtext_t* text = cdtext_init();
    ASSERT_EQ(cdtext_data_init(text, bytes.data(), bytes.size()), 0);
    ASSERT_TRUE(cdtext_select_language(text, CDTEXT_LANGUAGE_JAPANESE));
    EXPECT_STREQ(cdtext_get_const(text, CDTEXT_FIELD_TITLE, 0), spring.c_str());
    EXPECT_EQ(cdtext_get_const(text, CDTEXT_FIELD_TITLE, 1), FullWidth("One"));
    EXPECT_EQ(cdtext_get_const(text, CDTEXT_FIELD_TITLE, 2), sakura + FullWidth(" 2"));
    EXPECT_EQ(cdtext_get_const(text, CDTEXT_FIELD_PERFORMER, 1), FullWidth("Ensemble"));
    EXPECT_EQ(cdtext_get_const(text, CDTEXT_FIELD_PERFORMER, 2), FullWidth("Caf?"))
        << "a character MS-JIS lacks is marked";
    ASSERT_TRUE(cdtext_select_language(text, CDTEXT_LANGUAGE_ENGLISH));
    EXPECT_STREQ(cdtext_get_const(text, CDTEXT_FIELD_TITLE, 1), "One");
    EXPECT_STREQ(cdtext_get_const(text, CDTEXT_FIELD_TITLE, 2), "??? 2");
    EXPECT_STREQ(cdtext_get_const(text, CDTEXT_FIELD_PERFORMER, 0), "Quillmere");
    cdtext_destroy(text);

    EXPECT_TRUE(CdTextCanHold(sakura));
    EXPECT_TRUE(CdTextCanHold("Caf\xC3\xA9?"));
    EXPECT_FALSE(CdTextCanHold("\xF0\x9F\x8E\xB5 Note")) << "an emoji fits neither";
    CdTextContent latin;
    latin.titles = {"Caf\xC3\xA9", "One"};
    for (const CdTextPack& pack : EncodeCdText(latin, 1)) {
        EXPECT_EQ(pack[3] & 0xF0, 0) << "texts that fit ISO 8859-1 need no second block";
    }
}

TEST(CdText, CrcIsTheInvertedCcittSum)
{
    // CRC-16/CCITT with initial value 0 of "123456789" is 31C3h; stored inverted.
    const std::string check = "123456789";
    // The inversion is done in int, so the cast is needed to cut it to 16 bits: CE3Ch.
    EXPECT_EQ(CdTextCrc(reinterpret_cast<const uint8_t*>(check.data()), check.size()),
              static_cast<uint16_t>(~0x31C3));
}

TEST(CdText, SubchannelSpreadsEachPackOverTwentyFourSymbols)
{
    CdTextPack pack{};
    // 18 bytes are 144 bits, or 24 symbols of 6 bits; four copies make 96. The FFh filling shows
    // up as 3Fh from symbol 4 on.
    pack.fill(0xFF);
    pack[0] = 0x80;
    pack[1] = 0x01;
    pack[2] = 0x02;
    const std::vector<uint8_t> subchannel = CdTextSubchannel({pack});
    ASSERT_EQ(subchannel.size(), 96u) << "one pack repeated to fill a frame";
    // 80 01 02 = 100000 000000 000100 000010
    EXPECT_EQ(subchannel[0], 0x20);
    EXPECT_EQ(subchannel[1], 0x00);
    EXPECT_EQ(subchannel[2], 0x04);
    EXPECT_EQ(subchannel[3], 0x02);
    EXPECT_EQ(subchannel[4], 0x3F);
    for (uint8_t symbol : subchannel) {
        EXPECT_EQ(symbol & 0xC0, 0);
    }
    // Compares the first copy with the fourth, which starts at symbol 3 * 24 = 72.
    EXPECT_TRUE(std::equal(subchannel.begin(), subchannel.begin() + 24, subchannel.begin() + 72));
}

} // namespace
} // namespace quillmere::audio
