// Faults armed in the state folder change what the drive answers, then are used up.

#include "DriveHost.h"
#include "vdrive/FaultPlan.h"

#include <chrono>
#include <fstream>
#include <thread>

using namespace vdrive_test;
using quillmere::vdrive::MediumKind;
using quillmere::vdrive::ParseFault;
namespace sense = quillmere::vdrive::sense;

namespace {

class Faults : public ::testing::Test
{
protected:
    void SetUp() override
    {
        recorder = OpenRecorder(folder);
        ASSERT_TRUE(recorder->Insert(MediumKind::CdRw).Ok());
        host = std::make_unique<DriveHost>(*recorder);
        (void)host->TestUnitReady();
    }
    void Arm(const std::string& spec)
    {
        auto fault = ParseFault(spec);
        ASSERT_TRUE(fault.Ok()) << fault.GetError().message;
        ASSERT_TRUE(recorder->ArmFault(*fault).Ok());
    }
    // Declared in this order because each one uses the one before: host goes first when the
    // fixture is torn down, the folder last.
    TemporaryFolder folder;
    std::unique_ptr<VirtualRecorder> recorder;
    std::unique_ptr<DriveHost> host;
};

TEST_F(Faults, NthWriteAndBlockFailWithTheirSenseAndLeaveTheAddressOpen)
{
    Arm("write:2");
    Arm("block:100=3/0C/02");
    EXPECT_TRUE(host->Write(0, 32, Pattern(0, 32)).Good());
    Reply failed = host->Write(32, 32, Pattern(32, 32));
    EXPECT_EQ(failed.sense, (Sense{0x3, 0x0C, 0x00}));
    EXPECT_TRUE(host->Write(32, 32, Pattern(32, 32)).Good()); // retried at the same address
    EXPECT_TRUE(host->Write(64, 32, Pattern(64, 32)).Good());
    failed = host->Write(96, 32, Pattern(96, 32));
    EXPECT_EQ(failed.sense, (Sense{0x3, 0x0C, 0x02}));
    EXPECT_TRUE(host->Write(96, 32, Pattern(96, 32)).Good());
    EXPECT_TRUE(recorder->ArmedFaults()->empty());

    // A read of the block fails as often as it was armed, then reads what was written.
    Arm("read:40");
    Arm("read:40=3/11/05");
    EXPECT_TRUE(host->Read(0, 32).Good());
    EXPECT_EQ(host->Read(32, 16).sense, sense::kUnrecoveredReadError);
    EXPECT_EQ(host->Read(40, 1).sense, (Sense{0x3, 0x11, 0x05}));
    EXPECT_TRUE(host->Read(32, 16).Good());
    EXPECT_TRUE(recorder->ArmedFaults()->empty());
}

// `vdrive set` or `vdrive fault` from another process while a job writes: the progress of the
// writes not yet saved (at most half a second of it) stays, and the next write goes on from it.
TEST_F(Faults, ASettingChangedElsewhereDuringWritesKeepsTheirProgress)
{
    EXPECT_TRUE(host->Write(0, 32, Pattern(0, 32)).Good());
    auto other = OpenRecorder(folder);
    ASSERT_TRUE(other->SetPacing(0).Ok());
    Arm("busy:1");
    EXPECT_EQ(host->Write(32, 32, Pattern(32, 32)).targetStatus, 8);
    EXPECT_TRUE(host->Write(32, 32, Pattern(32, 32)).Good());
    EXPECT_TRUE(host->Read(0, 64).Good());
}

// A host that dies after a flush loses nothing it wrote: the progress is in the state file
// when SYNCHRONIZE CACHE returns, as another process reads it.
TEST_F(Faults, AFlushSavesTheRecordingProgressAtOnce)
{
    EXPECT_TRUE(host->Write(0, 32, Pattern(0, 32)).Good());
    EXPECT_TRUE(host->Write(32, 32, Pattern(32, 32)).Good());
    EXPECT_TRUE(host->SynchronizeCache().Good());
    auto other = OpenRecorder(folder);
    auto state = other->Snapshot();
    ASSERT_TRUE(state.Ok() && state->disc);
    const auto track = state->disc->TrackContaining(0);
    ASSERT_TRUE(track);
    EXPECT_EQ(track->NextWritable(), 64);
}

TEST_F(Faults, BusyNotReadyAndMediumChange)
{
    // INQUIRY neither fails nor uses up the count: the two busy answers go to TEST UNIT READY and
    // to the disc information. Busy is the target status 8 with no sense data.
    Arm("busy:2");
    Reply busy = host->TestUnitReady();
    EXPECT_FALSE(busy.Good());
    EXPECT_EQ(busy.targetStatus, 8);
    EXPECT_EQ(busy.sense, Sense{});
    EXPECT_TRUE(host->Inquiry().Good()); // enumeration still works
    EXPECT_EQ(host->DiscInformation().targetStatus, 8);
    EXPECT_TRUE(host->TestUnitReady().Good());

    Arm("not-ready:1");
    EXPECT_EQ(host->TestUnitReady().sense, sense::kBecomingReady);
    EXPECT_TRUE(host->TestUnitReady().Good());

    Arm("medium-change");
    EXPECT_EQ(host->DiscInformation().sense, sense::kMediumMayHaveChanged);
    EXPECT_TRUE(host->DiscInformation().Good());

    // A refused write takes nothing into the track, so the same address is offered until the count
    // is used up.
    Arm("buffer-full:2");
    EXPECT_EQ(host->Write(0, 32, Pattern(0, 32)).sense, sense::kLongWriteInProgress);
    EXPECT_EQ(host->Write(0, 32, Pattern(0, 32)).sense, sense::kLongWriteInProgress);
    EXPECT_TRUE(host->Write(0, 32, Pattern(0, 32)).Good());
}

TEST_F(Faults, RefusedBlankAndTimedBusyPeriod)
{
    Arm("refuse:blank");
    EXPECT_EQ(host->Blank(1, true).sense, (Sense{0x3, 0x51, 0x00}));
    EXPECT_TRUE(host->Blank(1, false).Good());
    Arm("busy:0.2s"); // the period starts with the first command after arming
    EXPECT_EQ(host->TestUnitReady().targetStatus, 8);
}

TEST(FaultPlan, ATimedPeriodEndsByTheCommandsClock)
{
    auto plan = quillmere::vdrive::FaultPlan::Parse("busy:0.2s\n");
    ASSERT_FALSE(plan.Empty());
    const auto start = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    bool changed = false;
    EXPECT_TRUE(plan.BeforeCommand(changed, start).busy);
    EXPECT_TRUE(plan.BeforeCommand(changed, start + std::chrono::milliseconds(199)).busy);
    EXPECT_FALSE(changed);
    EXPECT_FALSE(plan.BeforeCommand(changed, start + std::chrono::milliseconds(200)).busy);
    EXPECT_TRUE(changed);
    EXPECT_TRUE(plan.Empty());
}

TEST_F(Faults, RefusedCueSheetAndFormat)
{
    ASSERT_TRUE(host->EditWriteParameters([](std::span<uint8_t> page) {
                        page[2] = 0x02;
                        page[3] = 0x00;
                        page[4] = 0x00;
                    })
                    .Good());
    const uint8_t sheet[] = {0x01, 0x00, 0x00, 0x01, 0,    0,    0,    0,    0x01, 0x01, 0x01, 0x00,
                             0,    0,    0,    0,    0x01, 0xAA, 0x01, 0x01, 0,    0,    0x10, 0};
    // The same sheet passes once the fault is used up, which shows that the refusal came from the
    // fault.
    Arm("refuse:cue-sheet");
    EXPECT_EQ(host->SendOut({0x5D, 0, 0, 0, 0, 0, 0, 0, sizeof sheet, 0}, sheet).sense,
              sense::kInvalidFieldInParameterList);
    EXPECT_TRUE(host->SendOut({0x5D, 0, 0, 0, 0, 0, 0, 0, sizeof sheet, 0}, sheet).Good());

    ASSERT_TRUE(recorder->Insert(MediumKind::DvdPlusRw).Ok());
    (void)host->TestUnitReady();
    Arm("refuse:format=3/31/00");
    // A four-byte header, whose last two bytes give the length 8, then one descriptor: 0x00230540
    // = 2295104 blocks and 0x98, which is format type 0x26 in the upper six bits.
    const uint8_t list[] = {0, 0x02, 0, 8, 0, 0x23, 0x05, 0x40, 0x98, 0, 0, 0};
    EXPECT_EQ(host->Format(list).sense, (Sense{0x3, 0x31, 0x00}));
    EXPECT_TRUE(host->Format(list).Good());
}

TEST_F(Faults, FileWrittenByHandIsReadAndBadLinesAreSkipped)
{
    {
        // The scope closes the file before the next command. The recorder is already open, so the
        // drive has to notice the edit by itself.
        std::ofstream file(folder.File("faults"));
        file << "# a comment\nnonsense:1\nwrite:1=5/21/02\n";
    }
    EXPECT_EQ(host->Write(0, 1, Pattern(0, 1)).sense, sense::kInvalidAddressForWrite);
    EXPECT_TRUE(host->Write(0, 1, Pattern(0, 1)).Good());
}

} // namespace
