#include "core/TextHelpers.h"

#include "TestFolder.h"
#include "core/Settings.h"
#include "drive/MediaType.h"

#include <gtest/gtest.h>

using namespace quillmere;

namespace {
// Both locales are named outright, so separators, day names and month names do not change with the
// settings of the machine.
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
const QLocale kGerman(QLocale::German, QLocale::Germany);
} // namespace

TEST(FormatSize, Table)
{
    constexpr int64_t MB = 1024 * 1024;
    // The automatic unit changes only above a limit: exactly 1 MB still reads "1,024 KB", and one
    // byte more gives "1.00 MB". Kilobytes are rounded up, so 1 byte is "1 KB" and 1,025 bytes are
    // "2 KB". GB is the largest unit.
    const struct
    {
        int unit;
        int decimals;
        int64_t bytes;
        const char* expected;
    } cases[] = {
        {kUnitAuto, 2, 0, "0 KB"},
        {kUnitAuto, 2, 1, "1 KB"},
        {kUnitAuto, 2, 1024 * 1024, "1,024 KB"},
        {kUnitAuto, 2, 1024 * 1024 + 1, "1.00 MB"},
        {kUnitAuto, 2, 1023 * MB, "1,023.00 MB"},
        {kUnitAuto, 2, 1024 * MB, "1,024.00 MB"},
        {kUnitAuto, 2, 1536 * MB, "1.50 GB"},
        {kUnitAuto, 2, 3000 * 1024 * MB, "3,000.00 GB"},
        {kUnitBytes, 2, 1234567, "1,234,567 bytes"},
        {kUnitKB, 2, 1025, "2 KB"},
        {kUnitMB, 2, 700 * MB, "700.00 MB"},
        {kUnitMB, 0, 700 * MB + MB / 2, "701 MB"}, // half away from zero
        {kUnitGB, 3, 4 * 1024 * MB, "4.000 GB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatSize(c.unit, c.decimals, c.bytes, kEnglish), c.expected)
            << c.unit << " " << c.bytes;
    EXPECT_EQ(FormatSize(kUnitAuto, 2, 1536 * MB, kGerman), "1,50 GB");
    EXPECT_EQ(FormatSize(kUnitBytes, 0, 1234567, kGerman), "1.234.567 bytes");
}

TEST(SplitDuration, Table)
{
    // The totals are rounded, while minutes and seconds are whole parts of the split. 59.9994
    // seconds give a total of 1 minute and 60 seconds, but split into 0 minutes, 59 seconds and
    // 999 milliseconds. Minutes are not limited to 59: 4,800 seconds give 80.
    const struct
    {
        double seconds;
        const char* totalMinutes;
        const char* totalSeconds;
        const char* minutes;
        const char* secondsPart;
        const char* milliseconds;
    } cases[] = {
        {0, "0", "0", "0", "0", "0"},         {59.9994, "1", "60", "0", "59", "999"},
        {90, "2", "90", "1", "30", "0"},   // 1.5 minutes: ties to even
        {150, "2", "150", "2", "30", "0"}, // 2.5 minutes: ties to even
        {2.5, "0", "2", "0", "2", "500"},  // 2.5 s: ties to even
        {4800, "80", "4800", "80", "0", "0"}, {3725.1255, "62", "3725", "62", "5", "126"},
    };
    for (const auto& c : cases) {
        const DurationParts parts = SplitDuration(c.seconds);
        EXPECT_EQ(parts.totalMinutes, c.totalMinutes) << c.seconds;
        EXPECT_EQ(parts.totalSeconds, c.totalSeconds) << c.seconds;
        EXPECT_EQ(parts.minutes, c.minutes) << c.seconds;
        EXPECT_EQ(parts.seconds, c.secondsPart) << c.seconds;
        EXPECT_EQ(parts.milliseconds, c.milliseconds) << c.seconds;
    }
}

TEST(TextHelpers, PlaceholderLists)
{
    const PlaceholderList size = SizeTexts(1536LL * 1024 * 1024, kEnglish);
    // Tag names match in any case, as the first tag shows.
    EXPECT_EQ(ApplyPlaceholders("<#sizebyte>|<#SizeKB>|<#SizeMB>|<#SizeGB>|<#SizeAuto>", size),
              "1,610,612,736 bytes|1,572,864 KB|1,536.00 MB|1.50 GB|1.50 GB");
    // The total of 125.5 seconds is a tie and goes to the even 126, while the split part stays 5.
    // Seconds are not padded with a zero.
    EXPECT_EQ(ApplyPlaceholders("<#TotalMinutes> <#TotalSeconds> <#Minutes>:<#Seconds>.<#MSeconds>",
                                DurationTexts(125.5)),
              "2 126 2:5.500");
}

TEST(VolumeTags, ExpandsEveryTagFromOneTime)
{
    SettingsRecord settings;
    settings.DataVolumeIncrement = 7;
    settings.AudioVolumeIncrement = 12;
    const QDateTime now(QDate(2025, 3, 5), QTime(9, 4, 3));
    // Data and audio discs have separate counters: the data tags take 7 here and the audio tags
    // take 12.
    EXPECT_EQ(
        ExpandVolumeTags("Backup <#dd>.<#mm>.<#yyyy> <#increment>", settings, 0, 0, now, kEnglish),
        "Backup 05.03.2025 7");
    EXPECT_EQ(ExpandAudioTags("Disc <#INCREMENT> <#dd><#mm><#yy>", settings, 0, 0, now, kEnglish),
              "Disc 12 050325");
    // One letter gives a plain number, two a padded one, three the short name and four the long
    // name. An unknown tag stays in the text as written.
    EXPECT_EQ(ExpandTags("<#d>/<#m> <#ddd> <#dddd> <#mmm> <#mmmm> <#h>:<#n>:<#s> "
                         "<#hh><#nn><#ss> <#files>f <#Directories>d <#unknown>",
                         {1, 42, 3, now}, kEnglish),
              "5/3 Wed Wednesday Mar March 9:4:3 090403 42f 3d <#unknown>");
    EXPECT_EQ(ExpandTags("<#dddd> <#mmmm>", {1, 0, 0, now}, kGerman), "Mittwoch März");
}

TEST(TextHelpers, MediumTypeNames)
{
    const std::pair<int, const char*> cases[] = {
        {0, "UNKNOWN"},    {2, "CD R"},        {5, "DVD - R"},   {12, "DVD + R DL"},
        {16, "BD RE"},     {17, "HD DVD ROM"}, {18, "HD DVD R"}, {19, "HD DVD RAM"},
        {20, "DDCD ROM"},  {21, "DDCD R"},     {22, "DDCD RW"},  {23, "UNKNOWN"},
        {-1, "UNKNOWN"}};
    for (const auto& [type, name] : cases)
        EXPECT_EQ(MediumTypeName(type), name) << type;
    // The window program and the drive layer name every type alike.
    for (uint32_t type = 0; type <= 23; ++type)
        EXPECT_EQ(MediumTypeName(int(type)), quillmere::drive::MediaTypeName(type)) << type;
}
