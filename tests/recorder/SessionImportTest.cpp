#include "image/SessionImport.h"

#include "IsoFixture.h"

#include <gtest/gtest.h>

using quillmere::image::ImportedEntry;
using quillmere::image::ImportedNameForm;
using quillmere::image::ImportedSession;
using quillmere::image::ReadSessionTree;
using quillmere::test::IsoFixture;

namespace {

// Searches one level only and returns the first match. The pointer leads into the given vector, so
// the session it came from must stay alive and unchanged while it is used.
const ImportedEntry* Find(const std::vector<ImportedEntry>& entries, const std::u16string& name)
{
    for (const auto& e : entries)
        if (e.name == name)
            return &e;
    return nullptr;
}

// Keeps the order of the entries, so comparing the result checks their order and number as well as
// the names. Children are not included.
std::vector<std::u16string> Names(const std::vector<ImportedEntry>& entries)
{
    std::vector<std::u16string> names;
    for (const auto& e : entries)
        names.push_back(e.name);
    return names;
}

// Sector 16 primary, 17 terminator, root at 20, sub-directory at 21.
IsoFixture PrimaryOnlyDisc()
{
    IsoFixture disc(64);
    disc.Descriptor(16, 1, 20, 2048);
    disc.Descriptor(17, 255, 0, 0);
    // README.TXT takes three sectors (5000 bytes, 30 to 32), so the next file starts at 33. NOTES
    // has no extension and must lose its dot along with the version; the byte C9 must come back as
    // the character U+00C9.
    disc.Directory(20, 20, 20,
                   {IsoFixture::Record(21, 2048, 0x02, "DOCS"),
                    IsoFixture::Record(30, 5000, 0x00, "README.TXT;1"),
                    IsoFixture::Record(33, 1, 0x00, "NOTES.;1"),
                    IsoFixture::Record(34, 10, 0x00, "CAF\xC9.TXT;1")});
    disc.Directory(21, 21, 20, {IsoFixture::Record(35, 0, 0x00, "EMPTY.DAT;1")});
    return disc;
}

} // namespace

TEST(SessionImport, ReadsPrimaryNamesAsEightBitTextWithoutTheVersion)
{
    IsoFixture disc = PrimaryOnlyDisc();
    const ImportedSession s = ReadSessionTree(disc.Reader(), 0);
    ASSERT_TRUE(s.found);
    EXPECT_EQ(s.nameForm, ImportedNameForm::Primary);
    EXPECT_EQ(Names(s.entries),
              (std::vector<std::u16string>{u"DOCS", u"README.TXT", u"NOTES", u"CAF\u00C9.TXT"}));
    const ImportedEntry* readme = Find(s.entries, u"README.TXT");
    ASSERT_NE(readme, nullptr);
    EXPECT_FALSE(readme->directory);
    EXPECT_EQ(readme->extent, 30u);
    EXPECT_EQ(readme->size, 5000u);
    EXPECT_EQ(readme->recorded.year, 2026);
    EXPECT_EQ(readme->recorded.month, 12);
    EXPECT_EQ(readme->recorded.day, 18);
    EXPECT_EQ(readme->recorded.hour, 15);
    EXPECT_EQ(readme->recorded.second, 5);
    // ISO 9660 counts the offset from GMT in quarter hours, so 4 is one hour. The Record calls
    // pass no date: the values expected here are the ones the fixture writes by itself.
    EXPECT_EQ(readme->recorded.gmtOffset, 4);
    const ImportedEntry* docs = Find(s.entries, u"DOCS");
    ASSERT_NE(docs, nullptr);
    ASSERT_TRUE(docs->directory);
    EXPECT_EQ(Names(docs->children), (std::vector<std::u16string>{u"EMPTY.DAT"}));
    // Three files in the root and EMPTY.DAT in DOCS; the empty file counts too. The root itself is
    // not counted as a directory.
    EXPECT_EQ(s.fileCount, 4u);
    EXPECT_EQ(s.directoryCount, 1u);
    EXPECT_TRUE(s.anomalies.empty());
}

TEST(SessionImport, ChoosesTheTreeByItsEscapeSequenceNotByItsType)
{
    // Primary at 16, an ISO 9660:1999 descriptor (type 2, no escape) at 17, Joliet at 18.
    IsoFixture disc(64);
    disc.Descriptor(16, 1, 20, 2048);
    disc.Descriptor(17, 2, 21, 2048, false, 2);
    disc.Descriptor(18, 2, 22, 2048, true);
    disc.Descriptor(19, 255, 0, 0);
    // The three roots describe the same data (sector 40, 3 bytes) under different spellings, so
    // the name alone tells which tree was read.
    disc.Directory(20, 20, 20, {IsoFixture::Record(40, 3, 0, "LONG_FIL.TXT;1")});
    disc.Directory(21, 21, 21, {IsoFixture::Record(40, 3, 0, "Long file name.txt")});
    disc.Directory(22, 22, 22,
                   {IsoFixture::Record(40, 3, 0, IsoFixture::Ucs2(u"Long \u65E5\u672C.txt;1"))});

    // Joliet wins by default, although the 1999 descriptor comes first and has the same type.
    const ImportedSession joliet = ReadSessionTree(disc.Reader(), 0);
    EXPECT_EQ(joliet.nameForm, ImportedNameForm::Joliet);
    EXPECT_EQ(joliet.descriptorSector, 18u);
    EXPECT_EQ(Names(joliet.entries), (std::vector<std::u16string>{u"Long \u65E5\u672C.txt"}));

    // The third argument prefers the 1999 tree even though Joliet is present.
    const ImportedSession enhanced = ReadSessionTree(disc.Reader(), 0, true);
    EXPECT_EQ(enhanced.nameForm, ImportedNameForm::Iso9660v1999);
    EXPECT_EQ(Names(enhanced.entries), (std::vector<std::u16string>{u"Long file name.txt"}));

    // Without the Joliet descriptor the 1999 tree is read as 8-bit text, not as UCS-2.
    disc.Descriptor(18, 255, 0, 0);
    const ImportedSession only1999 = ReadSessionTree(disc.Reader(), 0);
    EXPECT_EQ(only1999.nameForm, ImportedNameForm::Iso9660v1999);
    EXPECT_EQ(Names(only1999.entries), (std::vector<std::u16string>{u"Long file name.txt"}));
}

TEST(SessionImport, FindsNothingWithoutADescriptorAndSkipsUnreadableSectors)
{
    IsoFixture blank(64);
    EXPECT_FALSE(ReadSessionTree(blank.Reader(), 0).found);
    EXPECT_FALSE(quillmere::image::FindVolumeSpaceSize(blank.Reader(), 0).has_value());

    IsoFixture disc = PrimaryOnlyDisc();
    EXPECT_EQ(quillmere::image::FindVolumeSpaceSize(disc.Reader(), 0), 64u);
    // Refuses sector 21, the directory DOCS, without touching the buffer and passes other sectors
    // on. It captures the disc by reference, so the disc has to outlive the walk.
    auto failing = [&](uint32_t sector, std::span<uint8_t> out) {
        return sector != 21 && disc.Reader()(sector, out);
    };
    const ImportedSession s = ReadSessionTree(failing, 0);
    ASSERT_TRUE(s.found);
    const ImportedEntry* docs = Find(s.entries, u"DOCS");
    ASSERT_NE(docs, nullptr);
    // A directory that cannot be read stays listed without children, and the failure is reported
    // as one anomaly instead of ending the import.
    EXPECT_TRUE(docs->children.empty());
    EXPECT_EQ(s.anomalies.size(), 1u);
}

TEST(SessionImport, StaysBoundedOnAHostileDisc)
{
    struct Case
    {
        const char* what;
        std::vector<std::vector<uint8_t>> records;
        std::vector<std::u16string> kept; // names in the root afterwards
    };
    const std::vector<uint8_t> good = IsoFixture::Record(40, 10, 0, "GOOD.TXT;1");
    std::vector<uint8_t> shortRecord = IsoFixture::Record(40, 10, 0, "SHORT.TXT;1");
    // Byte 0 is the record's length; 20 is less than the 33 bytes that come before the identifier.
    // The good record stands first in this case because it must survive what follows it.
    shortRecord[0] = 20;
    std::vector<uint8_t> longIdentifier = IsoFixture::Record(40, 10, 0, "NAME.TXT;1");
    // Byte 32 is the identifier's length. 33 + 200 runs far past this 44-byte record, but the
    // record's own length is intact, so the walk can step over it to the good one.
    longIdentifier[32] = 200;
    // The file outside the volume needs 49 sectors from 60 on, ending far beyond the disc's 64. In
    // the path case both separators become underscores and the final dot goes, so the name cannot
    // lead into another folder.
    const Case cases[] = {
        {"directory containing itself",
         {IsoFixture::Record(20, 2048, 0x02, "SELF"), good},
         {u"GOOD.TXT"}},
        {"record shorter than its fixed part", {good, shortRecord}, {u"GOOD.TXT"}},
        {"identifier past its record", {longIdentifier, good}, {u"GOOD.TXT"}},
        {"absurd directory size",
         {IsoFixture::Record(21, 0xFFFFFFFF, 0x02, "HUGE"), good},
         {u"GOOD.TXT"}},
        {"file data outside the volume",
         {IsoFixture::Record(60, 100000, 0, "OUT.TXT;1"), good},
         {u"GOOD.TXT"}},
        {"name that is a path", {IsoFixture::Record(40, 10, 0, "A/B\\C.;1")}, {u"A_B_C"}},
    };
    for (const Case& c : cases) {
        IsoFixture disc(64);
        disc.Descriptor(16, 1, 20, 2048);
        disc.Descriptor(17, 255, 0, 0);
        disc.Directory(20, 20, 20, c.records);
        const ImportedSession s = ReadSessionTree(disc.Reader(), 0);
        EXPECT_EQ(Names(s.entries), c.kept) << c.what;
        // Cases that keep GOOD.TXT have dropped something and must report it. The renamed path is
        // exempt. front() requires that no case has an empty list of kept names.
        EXPECT_FALSE(s.anomalies.empty() && c.kept.front() == u"GOOD.TXT") << c.what;
    }

    // A record running past the end of its sector ends that sector; the next one is still read.
    IsoFixture disc(64);
    disc.Descriptor(16, 1, 20, 4096);
    disc.Descriptor(17, 255, 0, 0);
    const std::vector<std::vector<uint8_t>> many(42, good); // 68 + 42 * 44 = 1916 bytes
    disc.Directory(20, 20, 20, many, 2);
    std::vector<uint8_t> past = IsoFixture::Record(41, 10, 0, "PAST.TXT;1");
    past[0] = 200;
    // Only 132 bytes are left after offset 1916, so a record claiming 200 crosses the sector's
    // end.
    disc.Put(20, 1916, past);
    disc.Put(21, 0, IsoFixture::Record(42, 10, 0, "NEXT.TXT;1"));
    const ImportedSession s = ReadSessionTree(disc.Reader(), 0);
    // The 42 equal names are all kept, plus the one record from the root's second sector.
    ASSERT_EQ(s.entries.size(), 43u);
    EXPECT_EQ(s.entries.back().name, u"NEXT.TXT");
    EXPECT_EQ(s.anomalies.size(), 1u);
}

TEST(SessionImport, EndsAWalkThatLoopsOrGoesTooDeep)
{
    // Root 20 -> A 21 -> B 22 -> back to A, and a chain 23 -> 24 -> 25 deeper than the limit.
    IsoFixture disc(64);
    disc.Descriptor(16, 1, 20, 2048);
    disc.Descriptor(17, 255, 0, 0);
    disc.Directory(
        20, 20, 20,
        {IsoFixture::Record(21, 2048, 0x02, "A"), IsoFixture::Record(23, 2048, 2, "D1")});
    disc.Directory(21, 21, 20, {IsoFixture::Record(22, 2048, 0x02, "B")});
    disc.Directory(22, 22, 21, {IsoFixture::Record(21, 2048, 0x02, "LOOP")});
    disc.Directory(23, 23, 20, {IsoFixture::Record(24, 2048, 0x02, "D2")});
    disc.Directory(24, 24, 23, {IsoFixture::Record(25, 2048, 0x02, "D3")});
    disc.Directory(25, 25, 24, {IsoFixture::Record(40, 1, 0, "DEEP.TXT;1")});
    std::vector<uint32_t> reads;
    quillmere::image::SessionImportLimits limits;
    // With a limit of 2, D1 and D2 are still listed, but nothing below D2 is.
    limits.maximumDepth = 2;
    const ImportedSession s = ReadSessionTree(disc.Reader(&reads), 0, false, limits);
    EXPECT_LT(reads.size(), 40u);
    const ImportedEntry* d2 = Find(Find(s.entries, u"D1")->children, u"D2");
    ASSERT_NE(d2, nullptr);
    EXPECT_TRUE(d2->children.empty());
    EXPECT_EQ(s.anomalies.size(), 2u);
}

TEST(SessionImport, JoinsTheExtentsOfAMultiExtentFile)
{
    IsoFixture disc(64);
    disc.Descriptor(16, 1, 20, 2048);
    disc.Descriptor(17, 255, 0, 0);
    // Flag 80h says that another extent of the same file follows. BIG.DAT fills sectors 30 and 31
    // and goes on at 32, so it joins into one run of 4096 + 100 bytes. SCATTER.DAT ends after
    // sector 40 but goes on at 50; an entry has a single extent, so the file is left out and
    // reported.
    disc.Directory(20, 20, 20,
                   {IsoFixture::Record(30, 4096, 0x80, "BIG.DAT;1"),
                    IsoFixture::Record(32, 100, 0x00, "BIG.DAT;1"),
                    IsoFixture::Record(40, 2048, 0x80, "SCATTER.DAT;1"),
                    IsoFixture::Record(50, 100, 0x00, "SCATTER.DAT;1")});
    const ImportedSession s = ReadSessionTree(disc.Reader(), 0);
    ASSERT_EQ(Names(s.entries), (std::vector<std::u16string>{u"BIG.DAT"}));
    EXPECT_EQ(s.entries[0].extent, 30u);
    EXPECT_EQ(s.entries[0].size, 4196u);
    EXPECT_EQ(s.anomalies.size(), 1u);
}

// Crafted sessions that would keep the walk reading for hours: directories that overlap one
// another (each starting a sector after the last, all of them large), and a volume that claims no
// size, so that only the session-wide budget ends the walk.
TEST(SessionImport, TotalWorkIsBoundedOnACraftedSession)
{
    {
        IsoFixture disc(2200);
        disc.Descriptor(16, 1, 20, 2048);
        disc.Descriptor(17, 255, 0, 0);
        std::vector<std::vector<uint8_t>> records;
        for (uint32_t i = 0; i < 40; ++i)
            records.push_back(
                IsoFixture::Record(100 + i, 2000 * 2048, 0x02, "D" + std::to_string(i)));
        disc.Directory(20, 20, 20, records);
        std::vector<uint32_t> reads;
        const ImportedSession s = ReadSessionTree(disc.Reader(&reads), 0);
        EXPECT_LT(reads.size(), 2200u * 2);
        EXPECT_EQ(s.entries.size(), 1u); // the first of them is walked
        size_t overlaps = 0;
        for (const auto& anomaly : s.anomalies)
            overlaps += anomaly.find("overlaps a directory already read") != std::string::npos;
        EXPECT_EQ(overlaps, 39u);
    }
    {
        IsoFixture disc(8000);
        disc.Descriptor(16, 1, 20, 2048);
        quillmere::test::IsoFixture::Le32(disc.Sector(16) + 80, 0);
        quillmere::test::IsoFixture::Be32(disc.Sector(16) + 84, 0);
        disc.Descriptor(17, 255, 0, 0);
        std::vector<std::vector<uint8_t>> records;
        for (uint32_t i = 0; i < 40; ++i)
            records.push_back(
                IsoFixture::Record(100 + 190 * i, 190 * 2048, 0x02, "D" + std::to_string(i)));
        disc.Directory(20, 20, 20, records);
        std::vector<uint32_t> reads;
        const ImportedSession s = ReadSessionTree(disc.Reader(&reads), 0);
        EXPECT_LE(reads.size(), 4u * 1024 + 32); // the budget, and the descriptors
        ASSERT_FALSE(s.anomalies.empty());
        EXPECT_NE(s.anomalies.back().find("the rest of the session is skipped"), std::string::npos);
    }
}

// Both-byte-order fields whose halves disagree are noted; the little-endian half is used.
TEST(SessionImport, NotesFieldsWhoseByteOrdersDisagree)
{
    IsoFixture disc(64);
    disc.Descriptor(16, 1, 20, 2048);
    disc.Descriptor(17, 255, 0, 0);
    std::vector<uint8_t> odd = IsoFixture::Record(40, 10, 0, "ODD.TXT;1");
    IsoFixture::Be32(&odd[6], 41);
    disc.Directory(20, 20, 20, {odd, IsoFixture::Record(42, 10, 0, "GOOD.TXT;1")});
    ImportedSession s = ReadSessionTree(disc.Reader(), 0);
    ASSERT_EQ(Names(s.entries), (std::vector<std::u16string>{u"ODD.TXT", u"GOOD.TXT"}));
    EXPECT_EQ(s.entries[0].extent, 40u);
    ASSERT_EQ(s.anomalies.size(), 1u);
    EXPECT_NE(s.anomalies[0].find("/ODD.TXT: the two byte orders"), std::string::npos)
        << s.anomalies[0];

    IsoFixture::Be32(disc.Sector(16) + 84, 12345);
    s = ReadSessionTree(disc.Reader(), 0);
    EXPECT_EQ(s.anomalies.size(), 2u);
    EXPECT_NE(s.anomalies[0].find("volume size or the root"), std::string::npos);
}
