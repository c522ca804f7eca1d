// The log lines for drives that were found but could not be used.

#include "DriveProblems.h"
#include "core/Languages.h"

#include <cerrno>
#include <gtest/gtest.h>

using namespace quillmere;

TEST(DriveProblems, ARefusedDriveNamesTheGroupOtherReasonsStandAsGiven)
{
    const Languages languages;
    const std::vector<drive::TScanProblem> problems = {
        {"sr0", EACCES, "no permission to open /dev/sr0"},
        {"sr1", EBUSY, "/dev/sr1 is in use by another program"},
        {"/usr/lib/quillmere/libquillmere-vdrive.so", 0, "the library cannot be loaded"},
        {"sr<b>2</b>", EACCES, "no permission"},
    };
    const QStringList texts = DriveProblemTexts(problems, languages);
    ASSERT_EQ(texts.size(), 3);
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("No permission to open /dev/sr0")));
    EXPECT_TRUE(texts[0].contains(QStringLiteral("\"cdrom\" group")));
    EXPECT_TRUE(texts[0].contains(QStringLiteral("sudo usermod -aG cdrom $USER")));
    EXPECT_EQ(texts[1], QStringLiteral("/dev/sr1 cannot be used: /dev/sr1 is in use by another program"));
    // A device name goes into the text as it is (the log shows plain text).
    EXPECT_TRUE(texts[2].contains(QStringLiteral("/dev/sr<b>2</b>")));
}
