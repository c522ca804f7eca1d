// Date patterns, time labels, stored colours, drive letters and the program's folders.

#include "DisplayFormats.h"
#include "DriveLetter.h"
#include "GuiTestSupport.h"
#include "ProgramFolders.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace quillmere;

TEST(DisplayFormats, DatePatternsAndTimeLabels)
{
    const QDateTime moment(QDate(2024, 3, 7), QTime(9, 5, 4, 12));
    struct Case
    {
        const char* pattern;
        const char* shown;
    };
    const Case cases[] = {
        {"dd/mm/yyyy hh:nn:ss:zzz", "07/03/2024 09:05:04:012"},
        {"dd mm yyyy hh:nn:ss", "07 03 2024 09:05:04"},
        {"nn \"min.\" ss \"sec.\"", "05 min. 04 sec."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(moment.toString(QtDateTimePattern(QString::fromUtf8(c.pattern))),
                  QString::fromUtf8(c.shown))
            << c.pattern;
    EXPECT_EQ(MinutesSecondsText(307), QStringLiteral("05 min. 07 sec."));
    EXPECT_EQ(MinutesSecondsText(3600 + 61), QStringLiteral("01 min. 01 sec."));
    EXPECT_EQ(MinutesSecondsText(-3), QStringLiteral("00 min. 00 sec."));
}

TEST(DisplayFormats, StoredColoursAreBlueGreenRed)
{
    EXPECT_EQ(ColorFromStored(65535), QColor(255, 255, 0)); // yellow
    EXPECT_EQ(ColorFromStored(16777215), QColor(Qt::white));
    EXPECT_EQ(ColorFromStored(255), QColor(Qt::red));
    EXPECT_EQ(ColorFromStored(0xFF0000), QColor(Qt::blue));
    for (int stored : {0, 1, 255, 256, 65535, 0x123456, 16777215})
        EXPECT_EQ(StoredFromColor(ColorFromStored(stored)), stored);
}

TEST(DriveLetter, IsTheDeviceNameAfterTheAddress)
{
    const std::pair<const char*, const char*> cases[] = {
        {"0:0:0,V: QUILLMRE VIRTUAL RECORDER 1.00 ", "V"},
        {"1:0:0,sr0: HL-DT-ST DVDRAM GH24NSD1 LG00 ", "sr0"},
        {"2:0:1,sr12:", "sr12"},
        {"no address", ""},
        {"3:0:0,sr1", "sr1"},
    };
    for (const auto& [entry, letter] : cases)
        EXPECT_EQ(DriveLetterOf(QString::fromUtf8(entry)), QString::fromUtf8(letter)) << entry;
}

TEST(ProgramFolders, HomeVariableHoldsEverything)
{
    test::GuiTestHome home(std::nullopt);
    const AppFolders folders = ProgramFolders("/usr/bin");
    EXPECT_TRUE(folders.portable);
    EXPECT_EQ(folders.configFile, home.Home() / "Quillmere.cfg");
    EXPECT_EQ(folders.queueFolder, home.Home() / "queue");
    ASSERT_TRUE(CreateProgramFolders(folders).Ok());
    for (const auto& folder : {folders.languagesFolder, folders.tempFolder, folders.queueFolder,
                               folders.wavFolder})
        EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
}
