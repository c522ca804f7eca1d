#include "core/TableCodec.h"

#include "TestFolder.h"
#include "core/TableFile.h"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace quillmere;

namespace {

// The values sit at the edges of the format: binary data with a zero byte and 0xff, empty cells,
// the smallest 64-bit integer, and a cell of 70,000 bytes, whose length does not fit in 16 bits.
Table SampleTable()
{
    Table table;
    table.fields = {
        {"C", TableFieldType::Integer}, {"A", TableFieldType::Binary}, {"T", TableFieldType::Text}};
    table.records.push_back(
        {int64_t(1), std::string("\0\xff\x01", 3), std::string("Ünïcödé 日本")});
    table.records.push_back({int64_t(-42), std::string(), std::string()});
    table.records.push_back({int64_t(INT64_MIN), std::string(70000, 'x'), std::string("a=b")});
    return table;
}

} // namespace

TEST(TableCodec, RoundTripsExactly)
{
    // The second table has a field but no records. That is valid, while a table without fields is
    // refused further down.
    for (const Table& table : {SampleTable(), Table{{{"C", TableFieldType::Text}}, {}}}) {
        auto bytes = EncodeTable(table);
        ASSERT_TRUE(bytes) << bytes.GetError().message;
        auto decoded = DecodeTable(*bytes);
        ASSERT_TRUE(decoded) << decoded.GetError().message;
        EXPECT_EQ(*decoded, table);
        // Encoding the decoded table must give the same bytes again, so equal tables make equal
        // files.
        auto again = EncodeTable(*decoded);
        ASSERT_TRUE(again);
        EXPECT_EQ(*again, *bytes);
    }
}

TEST(TableCodec, GoldenLayoutOfOneRecord)
{
    Table table{{{"C", TableFieldType::Text}, {"A", TableFieldType::Text}},
                {{std::string("1.5"), std::string("32")}}};
    auto bytes = EncodeTable(table);
    ASSERT_TRUE(bytes);
    const std::vector<uint8_t> expectedBody{
        'Q', 'M', 'T', 'B', 1,   0,   2,   0, // magic, version 1, two fields
        1,   1,   'C', 1,   1,   'A',         // text field "C", text field "A"
        1,   0,   0,   0,                     // one record
        3,   0,   0,   0,   '1', '.', '5', 2, 0, 0, 0, '3', '2'};
    ASSERT_EQ(bytes->size(), expectedBody.size() + 4);
    EXPECT_TRUE(std::equal(expectedBody.begin(), expectedBody.end(), bytes->begin()));
    // The checksum covers everything before it and is stored with its low byte first, so the last
    // byte of the table is the top byte of the checksum.
    const uint32_t crc = Crc32(expectedBody);
    EXPECT_EQ(bytes->back(), uint8_t(crc >> 24));
    // This is the well-known check value of CRC-32 for the digits 1 to 9. It ties the checksum to
    // the standard one, not just to itself.
    EXPECT_EQ(Crc32(std::vector<uint8_t>{'1', '2', '3', '4', '5', '6', '7', '8', '9'}),
              0xcbf43926u);
}

TEST(TableCodec, RejectsEveryTruncationAndEveryFlippedByte)
{
    auto bytes = EncodeTable(SampleTable());
    ASSERT_TRUE(bytes);
    const std::vector<uint8_t> good = *bytes;
    // Every prefix, sampled densely near the start and the end.
    for (size_t length = 0; length < good.size();
         length += (length < 64 || length > good.size() - 64) ? 1 : 997)
        EXPECT_FALSE(DecodeTable(std::span(good).first(length))) << "length " << length;
    for (size_t at = 0; at < 80; ++at) {
        std::vector<uint8_t> damaged = good;
        // Only one bit changes per round. CRC-32 detects every single-bit error, so even a flip
        // that leaves the structure valid must be refused.
        damaged[at] ^= 0x20;
        EXPECT_FALSE(DecodeTable(damaged)) << "byte " << at;
    }
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    EXPECT_FALSE(DecodeTable(longer));
}

TEST(TableCodec, RejectsWellSealedButInvalidContent)
{
    // Content errors behind a correct checksum: the structure checks must catch them.
    auto seal = [](std::vector<uint8_t> body) {
        // Appends the checksum with the low byte first, as the encoder does. Without it the bodies
        // below would fail at the checksum and prove nothing about the later checks.
        const uint32_t crc = Crc32(body);
        for (int shift = 0; shift < 32; shift += 8)
            body.push_back(uint8_t(crc >> shift));
        return body;
    };
    // After the four letters come two bytes each for version and field count, then type, name
    // length and name per field, then a four-byte record count. "length past end" claims a cell of
    // 9 bytes where one follows, and the bytes c0 80 are an overlong form of the zero character.
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases{
        {"version 2", {'Q', 'M', 'T', 'B', 2, 0, 1, 0, 1, 1, 'C', 0, 0, 0, 0}},
        {"no fields", {'Q', 'M', 'T', 'B', 1, 0, 0, 0, 0, 0, 0, 0}},
        {"type 9", {'Q', 'M', 'T', 'B', 1, 0, 1, 0, 9, 1, 'C', 0, 0, 0, 0}},
        {"empty name", {'Q', 'M', 'T', 'B', 1, 0, 1, 0, 1, 0, 0, 0, 0, 0}},
        {"huge record count", {'Q', 'M', 'T', 'B', 1, 0, 1, 0, 1, 1, 'C', 0xff, 0xff, 0xff, 0xff}},
        {"length past end",
         {'Q', 'M', 'T', 'B', 1, 0, 1, 0, 1, 1, 'C', 1, 0, 0, 0, 9, 0, 0, 0, 'a'}},
        {"invalid UTF-8",
         {'Q', 'M', 'T', 'B', 1, 0, 1, 0, 1, 1, 'C', 1, 0, 0, 0, 2, 0, 0, 0, 0xc0, 0x80}},
    };
    for (const auto& [what, body] : cases)
        EXPECT_FALSE(DecodeTable(seal(body))) << what;
}

TEST(TableCodec, EncoderRefusesWhatItCouldNotReadBack)
{
    // The three tables break different rules: a text in an integer field, single-byte accented
    // letters that are not UTF-8, and one value for two fields.
    Table wrongType{{{"C", TableFieldType::Integer}}, {{std::string("x")}}};
    EXPECT_FALSE(EncodeTable(wrongType));
    Table notUtf8{{{"C", TableFieldType::Text}}, {{std::string("\xe9t\xe9")}}};
    EXPECT_FALSE(EncodeTable(notUtf8));
    Table shortRecord{{{"C", TableFieldType::Text}, {"A", TableFieldType::Text}},
                      {{std::string()}}};
    EXPECT_FALSE(EncodeTable(shortRecord));
}

TEST(Utf8, AcceptsValidAndRejectsMalformed)
{
    for (const char* good : {"", "ascii", "\xc3\xa9", "\xe6\x97\xa5", "\xf0\x9f\x92\xbf"})
        EXPECT_TRUE(IsValidUtf8(good)) << good;
    // In order: a lone continuation byte, a missing one, overlong forms of two and three bytes, a
    // surrogate, a code point above U+10FFFF, and a byte that UTF-8 does not use.
    for (const char* bad :
         {"\x80", "\xc3", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xff"})
        EXPECT_FALSE(IsValidUtf8(bad));
}

TEST(TableFile, AtomicWriteReplacesAndReadsBack)
{
    TestFolder folder;
    // The folder "sub" does not exist yet, so the first write also has to create it.
    const auto path = folder / "sub" / "file.bin";
    ASSERT_TRUE(WriteFileAtomically(path, std::string_view("first")));
    ASSERT_TRUE(WriteFileAtomically(path, std::string_view("second")));
    auto bytes = ReadWholeFile(path);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "second");
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1);
}

TEST(TableFile, ANewFileTakesTheUmaskWhichStaysAsItWas)
{
    TestFolder folder;
    const mode_t previous = ::umask(027);
    const auto path = folder / "new.bin";
    const Status status = WriteFileAtomically(path, std::string_view("x"));
    const mode_t during = ::umask(previous);
    ASSERT_TRUE(status);
    EXPECT_EQ(during, mode_t(027));
    struct stat info
    {
    };
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode_t(0640));
    // Replacing keeps the mode of the file replaced.
    ::chmod(path.c_str(), 0604);
    ASSERT_TRUE(WriteFileAtomically(path, std::string_view("y")));
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode_t(0604));
}

TEST(TableFile, FailedWriteIsReportedAndKeepsTheOldFile)
{
    TestFolder folder;
    const auto path = folder / "keep.bin";
    ASSERT_TRUE(WriteFileAtomically(path, std::string_view("old")));
    // The target is a folder now: the rename must fail and say so.
    const auto blocked = folder / "blocked";
    std::filesystem::create_directories(blocked / "inside");
    Status status = WriteFileAtomically(blocked, std::string_view("new"));
    EXPECT_FALSE(status);
    EXPECT_EQ(status.GetError().kind, ErrorKind::Io);
    // The two entries are keep.bin and blocked. A temporary file left by the failed rename would
    // be a third.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 2);
    // Root may write in spite of the permission bits, so this part would fail for that user.
    if (::geteuid() != 0) {
        std::filesystem::permissions(folder.Path(), std::filesystem::perms::owner_read |
                                                        std::filesystem::perms::owner_exec);
        EXPECT_FALSE(WriteFileAtomically(path, std::string_view("new")));
        // The folder needs its write permission back, or its content could not be removed at the
        // end of the test.
        std::filesystem::permissions(folder.Path(), std::filesystem::perms::owner_all);
    }
    auto bytes = ReadWholeFile(path);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "old");
}

TEST(TableFile, MissingFileIsNotRetried)
{
    TestFolder folder;
    int waits = 0;
    ReadRetryPolicy policy;
    policy.betweenAttempts = [&waits] { ++waits; };
    auto bytes = ReadWholeFile(folder / "absent", policy);
    EXPECT_FALSE(bytes);
    EXPECT_EQ(bytes.GetError().kind, ErrorKind::InvalidInput);
    EXPECT_EQ(waits, 0);
}

TEST(TableFile, ReadWaitsWhileAnotherHolderLocksTheFile)
{
    TestFolder folder;
    const auto path = folder / "locked.bin";
    ASSERT_TRUE(WriteFileAtomically(path, std::string_view("content")));
    const int holder = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    // The holder lets go during the third wait.
    int waits = 0;
    ReadRetryPolicy policy;
    policy.delay = std::chrono::milliseconds(1);
    policy.betweenAttempts = [&] {
        if (++waits == 3) {
            ::flock(holder, LOCK_UN);
            ::close(holder);
        }
    };
    auto bytes = ReadWholeFile(path, policy);
    ASSERT_TRUE(bytes) << bytes.GetError().message;
    EXPECT_EQ(waits, 3);

    // A lock that outlasts every attempt fails with an I/O error.
    const int stuck = ::open(path.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(stuck, LOCK_EX), 0);
    auto failed = ReadWholeFile(path, {3, std::chrono::milliseconds(1), {}});
    ::close(stuck);
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.GetError().kind, ErrorKind::Io);
}
