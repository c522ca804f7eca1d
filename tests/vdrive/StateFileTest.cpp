// The state file keeps a medium across processes and refuses what it cannot trust.

#include "vdrive/StateFile.h"

#include "SensePrinting.h"

#include <gtest/gtest.h>
#include <random>

using namespace quillmere::vdrive;

namespace {

TEST(StateFile, KeepsSessionsTracksAndSettings)
{
    DriveState state;
    state.settings.trayOpen = true;
    state.settings.writeParameters[2] = 0x52;
    state.settings.pacing = 5540;
    state.settings.mediumGeneration = 7;
    Disc disc(MediumKind::CdR);
    ASSERT_EQ(disc.AcceptWrite(0, 300, BlockLayout{2048, 0, false}, false, false), Sense{});
    ASSERT_EQ(disc.CloseSession(true), Sense{});
    Disc::Raw raw = disc.ToRaw();
    raw.tracks[0].isrc = "QMAAA2700001";
    raw.tracks[0].control = 0x20;
    disc = Disc::FromRaw(std::move(raw));
    disc.title = "Album \"one\"\nwith a line";
    disc.catalog = "0123456789012";
    disc.timestamp = "20261218120000";
    state.disc = disc;

    const auto decoded = DecodeState(EncodeState(state));
    ASSERT_TRUE(decoded.Ok()) << decoded.GetError().message;
    EXPECT_TRUE(decoded->settings.trayOpen);
    EXPECT_EQ(decoded->settings.writeParameters, state.settings.writeParameters);
    EXPECT_EQ(decoded->settings.pacing, 5540u);
    EXPECT_EQ(decoded->settings.mediumGeneration, 7u);
    ASSERT_TRUE(decoded->disc);
    EXPECT_EQ(decoded->disc->title, disc.title);
    EXPECT_EQ(decoded->disc->catalog, disc.catalog);
    EXPECT_EQ(decoded->disc->Tracks().size(), 1u);
    EXPECT_EQ(decoded->disc->Tracks()[0].isrc, "QMAAA2700001");
    EXPECT_EQ(decoded->disc->Tracks()[0].control, 0x20);
    EXPECT_EQ(decoded->disc->Tracks()[0].Size(), 302u);
    EXPECT_EQ(decoded->disc->NextSessionStart(), disc.NextSessionStart());
    EXPECT_EQ(EncodeState(*decoded), EncodeState(state));
}

TEST(StateFile, RefusesDamagedFilesWithoutCrashing)
{
    DriveState state;
    Disc disc(MediumKind::DvdPlusR);
    ASSERT_EQ(disc.AcceptWrite(0, 64, BlockLayout{}, false, false), Sense{});
    state.disc = disc;
    const std::string good = EncodeState(state);
    // An empty file, another format number, a file cut in half, a line after the end and an
    // unknown medium.
    for (const std::string& bad :
         {std::string(), std::string("quillmere-vdrive 2\n"), good.substr(0, good.size() / 2),
          good + "track 1\n", std::string("quillmere-vdrive 1\nmedium floppy\nend\n")})
        EXPECT_FALSE(DecodeState(bad).Ok()) << bad;
    // Random damage: every answer is either a state or an error.
    std::mt19937 random(12345);
    // The fixed seed gives the same 2000 damaged files on every run, so a failure can be repeated.
    // An edit may put back the same character or land in a harmless place, which is why neither
    // answer is demanded.
    for (int round = 0; round < 2000; ++round) {
        std::string damaged = good;
        const int edits = 1 + int(random() % 4);
        for (int i = 0; i < edits; ++i)
            damaged[random() % damaged.size()] = char(random() % 128);
        (void)DecodeState(damaged);
    }
}

} // namespace
