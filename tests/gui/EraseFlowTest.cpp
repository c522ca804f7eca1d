// Erasing from the window on the in-process virtual recorder, checked by what the recorder holds
// afterwards.

#include "DriveTestHost.h"
#include "recorder/VrexBurnerPro.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::test;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

bool WaitForJobEnd(DriveTestHost& host)
{
    return WaitUntil([&] { return !host.services->Job().Busy(); }, 30000);
}

} // namespace

TEST(EraseFlow, QuickAndFullEraseLeaveTheDiscBlank)
{
    struct Case
    {
        vdrive::MediumKind medium;
        bool quick;
        int questionTitle;
        int startLine;
        const char* mediumName;
        const char* recorded; // how the recorder's status shows the first burn
    };
    const Case cases[] = {
        {vdrive::MediumKind::CdRw, true, 8, 12, "CD RW", "sessions: 1"},
        // The command-line burn formats a DVD-RW for restricted overwrite first.
        {vdrive::MediumKind::DvdMinusRw, false, 10, 13, "DVD RWRO", "recorded up to block"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mediumName);
        DriveTestHost host(c.medium);
        host.BurnSessionWithCli("first.txt");
        ASSERT_THAT(host.VdriveStatus(), HasSubstr(c.recorded));
        host.SetUp();
        host.services->Settings().QuickErase = c.quick;
        host.services->dialogs.AnswerQuestion(Answer::Yes);

        ASSERT_TRUE(host.erase->StartErase());
        EXPECT_TRUE(host.services->Job().Busy());
        EXPECT_EQ(host.services->Job().Kind(), JobKind::Erase);
        ASSERT_TRUE(WaitForJobEnd(host));

        ASSERT_EQ(host.services->dialogs.AskedSoFar().size(), 1u);
        EXPECT_EQ(host.services->dialogs.AskedSoFar()[0].title, host.Text(17, c.questionTitle));
        EXPECT_TRUE(host.Logged(host.Text(11, c.startLine)));
        const QString erasing = host.services->Langs().GetLangTextWith(
            11, 58, {{QStringLiteral("<#medium>"), QString::fromLatin1(c.mediumName)}});
        EXPECT_TRUE(std::any_of(host.services->logPieces.begin(), host.services->logPieces.end(),
                                [&](const QString& line) {
                                    return line.startsWith(erasing.section(QStringLiteral("<#speed>"), 0, 0));
                                }))
            << host.services->logPieces.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(host.Logged(host.Text(11, 15)));
        EXPECT_EQ(host.services->trayStatus, host.Text(10, 2));
        EXPECT_EQ(host.services->Settings().EraseCount, 1);
        const std::string status = host.VdriveStatus();
        EXPECT_THAT(status, HasSubstr("disc status: blank"));
        EXPECT_THAT(status, Not(HasSubstr(c.recorded)));
    }
}

TEST(EraseFlow, DecliningTheQuestionKeepsTheDisc)
{
    DriveTestHost host(vdrive::MediumKind::CdRw);
    host.BurnSessionWithCli("keep.txt");
    host.SetUp();
    host.services->dialogs.AnswerQuestion(Answer::No);
    EXPECT_FALSE(host.erase->StartErase());
    EXPECT_FALSE(host.services->Job().Busy());
    EXPECT_THAT(host.VdriveStatus(), HasSubstr("sessions: 1"));
    EXPECT_EQ(host.services->Settings().EraseCount, 0);
}

TEST(EraseFlow, ACdRIsNotErasable)
{
    DriveTestHost host(vdrive::MediumKind::CdR);
    host.SetUp();
    EXPECT_FALSE(host.erase->StartErase());
    EXPECT_TRUE(host.Logged(host.Text(11, 11)));
    EXPECT_TRUE(host.services->dialogs.AskedSoFar().empty());
    EXPECT_FALSE(host.services->Job().Busy());
}

TEST(EraseFlow, ARefusedBlankEndsTheJobWithTheErrorAndItsHelpLink)
{
    DriveTestHost host(vdrive::MediumKind::CdRw);
    host.BurnSessionWithCli("stays.txt");
    ASSERT_EQ(host.Cli("vdrive fault refuse:blank").status, 0);
    host.SetUp();
    host.services->dialogs.AnswerQuestion(Answer::Yes);

    ASSERT_TRUE(host.erase->StartErase());
    ASSERT_TRUE(WaitForJobEnd(host));
    const QString failedPrefix = host.Text(11, 14).section(QStringLiteral("<#error>"), 0, 0);
    const auto failedLine = std::find_if(
        host.services->logPieces.begin(), host.services->logPieces.end(),
        [&](const QString& line) { return line.startsWith(failedPrefix); });
    ASSERT_NE(failedLine, host.services->logPieces.end())
        << host.services->logPieces.join(QLatin1Char('\n')).toStdString();
    EXPECT_GT(failedLine->size(), failedPrefix.size() + 2); // the drive's error text is in it
    ASSERT_EQ(host.services->helpLinks.size(), 1);
    EXPECT_FALSE(host.services->helpLinks[0].isEmpty());
    EXPECT_EQ(host.services->trayStatus, host.Text(10, 3));
    EXPECT_FALSE(host.Logged(host.Text(11, 15)));
    EXPECT_EQ(host.services->Settings().EraseCount, 0);
    EXPECT_THAT(host.VdriveStatus(), HasSubstr("sessions: 1"));
    // The program is usable again: the next erase goes through.
    host.services->dialogs.AnswerQuestion(Answer::Yes);
    ASSERT_TRUE(host.erase->StartErase());
    ASSERT_TRUE(WaitForJobEnd(host));
    EXPECT_THAT(host.VdriveStatus(), HasSubstr("sessions: 0"));
}

TEST(EraseFlow, ProgressIsEstimatedFromTheElapsedTimeAndStopsAtAHundred)
{
    EXPECT_EQ(TEraseFlow::EstimatedProgress(drive::MediaCdRw, true, 10, 1764), 36);
    EXPECT_EQ(TEraseFlow::EstimatedProgress(drive::MediaCdRw, false, 10, 1764), 4);
    EXPECT_EQ(TEraseFlow::EstimatedProgress(drive::MediaDvdRwSequential, true, 1, 1385), 1);
    EXPECT_EQ(TEraseFlow::EstimatedProgress(drive::MediaBdRe, false, 60, 8991), 19);
    EXPECT_EQ(TEraseFlow::EstimatedProgress(drive::MediaCdRw, true, 3600, 1764), 100);
}
