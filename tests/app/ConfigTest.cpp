#include "TestFolder.h"
#include "core/Settings.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace quillmere;

namespace {

// Fixed surroundings for ApplyConfig, so that expected values can be worked out by hand. Geometry
// runs top, left, height, width: the current window is at top 10, left 20, 600 high and 800 wide.
// The "wav" folder is only named here, not created, which lets a test see that applying the
// settings creates it.
ApplyEnvironment Environment(const TestFolder& folder)
{
    ApplyEnvironment env;
    env.screens = {{0, 0, 1920, 1080}};
    env.currentGeometry = {10, 20, 600, 800};
    env.defaultWavFolder = folder / "wav";
    return env;
}

// Fills the table through WriteSetting, so the rules for keys hold here too: letters are
// upper-cased and a repeated key replaces the earlier value in its old position.
ConfigTable TableOf(std::initializer_list<std::pair<const char*, const char*>> records)
{
    ConfigTable table;
    for (const auto& [key, value] : records)
        table.WriteSetting(key, value);
    return table;
}

} // namespace

TEST(ConfigTable, LookupAndWriteRules)
{
    ConfigTable table;
    table.WriteSetting("1.5", "8");
    table.WriteSetting("0.4", "FRENCH");
    table.WriteSetting("1.5", "64"); // edits in place
    // Three writes leave two records, because the second "1.5" replaced the first. The check must
    // stop the test on failure, as the next lines index into the records.
    ASSERT_EQ(table.Records().size(), 2u);
    EXPECT_EQ(table.Records()[0].key, "1.5");
    EXPECT_EQ(table.Records()[0].value, "64");
    table.WriteSetting("a.b", "x");
    EXPECT_EQ(table.Records()[2].key, "A.B"); // stored upper-cased
    QString value;
    EXPECT_TRUE(table.ReadSetting("a.B", value));
    EXPECT_EQ(value, "x");
    EXPECT_FALSE(table.ReadSetting("9.9", value));

    // Only the exact text "1" reads as true. Any other stored text here, even "true" or " 1" with
    // a space, reads as false and does not fall back to the default.
    const struct
    {
        const char* stored;
        bool expected;
    } booleans[] = {{"1", true}, {"0", false}, {"true", false}, {"", false}, {" 1", false}};
    for (const auto& c : booleans) {
        table.WriteSetting("0.8", c.stored);
        // The default passed is the opposite of the expected answer, so returning the default by
        // mistake fails. For "0" the default is true and the result must still be false.
        EXPECT_EQ(table.ReadBoolSetting("0.8", !c.expected), c.expected) << c.stored;
    }
    EXPECT_TRUE(table.ReadBoolSetting("7.7", true)); // missing: the default

    // The whole text must be a decimal number that fits 32 bits, with an optional sign. 2147483647
    // is accepted, while 2147483648 is one too many and gives no value instead of wrapping round
    // to a negative one.
    const struct
    {
        const char* stored;
        std::optional<int> expected;
    } integers[] = {{"42", 42},
                    {"-10000", -10000},
                    {"+7", 7},
                    {"2147483647", 2147483647},
                    {"-2147483648", INT32_MIN},
                    {"2147483648", std::nullopt},
                    {"12a", std::nullopt},
                    {"", std::nullopt},
                    {"-", std::nullopt},
                    {" 5", std::nullopt},
                    {"0x10", std::nullopt}};
    for (const auto& c : integers) {
        table.WriteSetting("0.5", c.stored);
        EXPECT_EQ(table.ReadOptionalIntSetting("0.5"), c.expected) << c.stored;
    }
}

TEST(ConfigTable, KeysOfAFileAreFoundWhateverTheirCaseAndTheFirstWins)
{
    Table file{{{"C", TableFieldType::Text}, {"A", TableFieldType::Text}},
               {{std::string("1.5"), std::string("first")},
                {std::string("x.y"), std::string("lower")},
                {std::string("1.5"), std::string("second")},
                {std::string("X.Y"), std::string("upper")}}};
    auto loaded = ConfigTable::FromTable(file);
    ASSERT_TRUE(loaded);
    ConfigTable table = *loaded;
    EXPECT_EQ(table.ReadStringSetting("1.5", ""), "first");
    EXPECT_EQ(table.ReadStringSetting("X.y", ""), "lower");
    table.WriteSetting("x.Y", "edited"); // the first record with the key, in place
    ASSERT_EQ(table.Records().size(), 4u);
    EXPECT_EQ(table.Records()[1].value, "edited");
    EXPECT_EQ(table.Records()[3].value, "upper");
    table.Clear();
    QString gone;
    EXPECT_FALSE(table.ReadSetting("1.5", gone));
    table.WriteSetting("1.5", "after clearing");
    EXPECT_EQ(table.ReadStringSetting("1.5", ""), "after clearing");
}

TEST(ConfigTable, AnOverlongFileIsRefusedUnread)
{
    TestFolder folder;
    const auto path = folder / kConfigFileName;
    { std::ofstream(path) << "x"; }
    std::filesystem::resize_file(path, kMaxConfigBytes + 1); // sparse: nothing is written
    ConfigTable table = TableOf({{"0.4", "GERMAN"}});
    int waits = 0;
    ReadRetryPolicy policy;
    policy.betweenAttempts = [&waits] { ++waits; };
    const Status status = table.LoadConfig(path, policy);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.GetError().kind, ErrorKind::InvalidInput);
    EXPECT_NE(status.GetError().message.find("longer than"), std::string::npos);
    EXPECT_EQ(waits, 0);
    EXPECT_EQ(table.ReadStringSetting("0.4", ""), "GERMAN");
}

TEST(ConfigTable, FileRoundTripKeepsOrderAndUnicode)
{
    TestFolder folder;
    // The keys are deliberately not sorted: 5.1 stands before 1.5. Saving or loading in key order
    // would therefore fail the comparison of records below.
    ConfigTable table = TableOf({{"0.4", "JAPANESE"}, {"5.1", "写真 2025 — été"}, {"1.5", "32"}});
    ASSERT_TRUE(table.SaveConfig(folder / kConfigFileName));
    ConfigTable loaded;
    ASSERT_TRUE(loaded.LoadConfig(folder / kConfigFileName));
    EXPECT_EQ(loaded.Records(), table.Records());
}

// A failed load must be all or nothing: an error status, and the records that were in the table
// before are still there.
TEST(ConfigTable, CorruptOrForeignFilesLeaveTheTableUnchanged)
{
    TestFolder folder;
    ConfigTable original = TableOf({{"0.4", "GERMAN"}});
    // A project-shaped table (integer key) is a valid table file but not a configuration.
    Table project{{{"C", TableFieldType::Integer}, {"A", TableFieldType::Binary}},
                  {{int64_t(1), std::string("x")}}};
    // Encoding has to succeed first, so that a failure later comes from LoadConfig refusing a
    // well-formed table of the wrong shape, not from a broken fixture.
    auto projectBytes = EncodeTable(project);
    ASSERT_TRUE(projectBytes);
    auto configBytes = EncodeTable(original.ToTable());
    ASSERT_TRUE(configBytes);
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> files{
        {"empty", {}},
        {"text", {'[', '1', ']'}},
        {"truncated", std::vector<uint8_t>(configBytes->begin(), configBytes->end() - 3)},
        {"project", *projectBytes},
    };
    for (const auto& [what, bytes] : files) {
        const auto path = folder / what;
        ASSERT_TRUE(WriteFileAtomically(path, bytes));
        // Each file gets a fresh copy, so records changed by one bad file cannot hide or cause a
        // failure with the next.
        ConfigTable table = original;
        Status status = table.LoadConfig(path, {2, std::chrono::milliseconds(1), {}});
        EXPECT_FALSE(status) << what;
        EXPECT_EQ(table.Records(), original.Records()) << what;
    }
}

// The whole record is compared with DefaultSettings after changing the two stored fields, so a
// default that differs between the two functions shows up in any field the comparison covers. The
// window at the end follows from the 1920 x 1080 screen: height 1080 * 0.85 = 918 and top (1080 -
// 918) / 2 = 81, width 1920 * 0.85 = 1632 and left (1920 - 1632) / 2 = 144.
TEST(Settings, MissingKeysTakeTheirDefaults)
{
    TestFolder folder;
    const ApplyEnvironment env = Environment(folder);
    const SettingsRecord s = ApplyConfig(TableOf({{"0.4", "FRENCH"}, {"0.8", "0"}}), env);
    EXPECT_EQ(s.Language, "FRENCH");
    EXPECT_FALSE(s.ShowLog);
    SettingsRecord expected = DefaultSettings(env);
    expected.Language = "FRENCH";
    expected.ShowLog = false;
    EXPECT_EQ(s, expected);
    // Spot checks of defaults that callers depend on.
    EXPECT_EQ(s.DataCacheSizeMB, 32);
    EXPECT_EQ(s.DataVolumeNameTemplate, "Disc <#increment> <#dd><#mm><#yy>");
    EXPECT_EQ(s.ToolbarButtons, "2;3;7;32;0;1;9;10;22;24;34;21;11");
    EXPECT_TRUE(s.Confirmations[kConfirmCloseDisc].LastAnswer);
    EXPECT_FALSE(s.Confirmations[kConfirmCloseDisc].DontAsk);
    EXPECT_EQ(s.DropWindowAlpha, 180);
    EXPECT_EQ(s.ProgressWindowTop, -10000);
    EXPECT_EQ(s.PrintElements[kPrintTitle].FontColor, 16777215);
    EXPECT_EQ(s.PrintElements[kPrintTitle].Background, 0);
    EXPECT_EQ(s.PrintElements[kPrintPath].Background, 65535);
    EXPECT_FALSE(s.PrintElements[kPrintPath].Included);
    EXPECT_EQ(s.PrintElements[kPrintType].FontName, "verdana");
    // The folder setting ends in a slash even though the path given in the environment has none.
    EXPECT_EQ(s.WavTempFolder, QString::fromStdString((folder / "wav").string()) + "/");
    EXPECT_TRUE(std::filesystem::is_directory(folder / "wav"));
    // "0.0" missing: 85% of the screen, centred.
    EXPECT_EQ((WindowGeometry{s.WindowTop, s.WindowLeft, s.WindowHeight, s.WindowWidth}),
              (WindowGeometry{81, 144, 918, 1632}));
}

TEST(Settings, ValueRules)
{
    TestFolder folder;
    const ApplyEnvironment env = Environment(folder);
    // The temporary stream closes at the end of this statement, so the file is on disk before
    // ApplyConfig tries to make a folder below it.
    std::ofstream(folder / "plainfile") << "x";
    const SettingsRecord s =
        ApplyConfig(TableOf({{"1.5", "8"},
                             {"1.20", "15"},
                             {"1.6", "true"},
                             {"0.5", "seven"},
                             {"4.2", "-3"},
                             {"1.40", "not base64!"},
                             {"7.2", "alpha;beta;;gamma"},
                             {"1.34", (folder / "plainfile" / "below").c_str()},
                             {"3.22", "1"}}),
                    env);
    // Cache sizes below 16 are raised to 16: the data cache from 8, the audio cache from 15.
    EXPECT_EQ(s.DataCacheSizeMB, 16);
    EXPECT_EQ(s.AudioCacheSizeMB, 16);
    EXPECT_FALSE(s.VerifyAfterBurn);
    EXPECT_EQ(s.DataBurnCount, 0);    // not an integer: the default
    EXPECT_EQ(s.DropWindowAlpha, -3); // stored as it was
    // Text that is not valid base64 gives an empty layout, not a partly decoded one.
    EXPECT_TRUE(s.QueueHeaderLayout.isEmpty());
    // The empty part between the two semicolons stays as an entry of its own, so later entries
    // keep their positions.
    EXPECT_EQ(s.OnlinePanelList, QStringList({"alpha", "beta", "", "gamma"}));
    // A folder that cannot be created (below a plain file) gives the default.
    EXPECT_EQ(s.WavTempFolder, QString::fromStdString((folder / "wav").string()) + "/");
    EXPECT_TRUE(s.Confirmations[kConfirmCloseDisc].BoxInitial);

    ConfigTable table;
    // Storing writes the values as they were applied, not as they were read: the 8 under "1.5"
    // comes back as "16", and the "true" under "1.6", which read as false, comes back as "0".
    StoreConfig(s, "1.2.3.4", table);
    QString value;
    ASSERT_TRUE(table.ReadSetting("1.5", value));
    EXPECT_EQ(value, "16");
    ASSERT_TRUE(table.ReadSetting("1.6", value));
    EXPECT_EQ(value, "0");

    // Neither "new" nor "wave" exists yet, so the parent has to be created as well.
    const auto wav = folder / "new" / "wave";
    const SettingsRecord created =
        ApplyConfig(TableOf({{"1.34", wav.c_str()}, {"1.40", "AAEC/w=="}}), env);
    EXPECT_EQ(created.WavTempFolder, QString::fromStdString(wav.string()) + "/");
    EXPECT_TRUE(std::filesystem::is_directory(wav));
    // The length is given because the first byte is zero; without it QByteArray would stop there
    // and be empty.
    EXPECT_EQ(created.QueueHeaderLayout, QByteArray("\x00\x01\x02\xff", 4));
}

TEST(Settings, WindowPlacement)
{
    const std::vector<ScreenArea> one{{0, 0, 1920, 1080}};
    const std::vector<ScreenArea> two{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    // A window too far right or down is pulled back until 120 pixels remain on the screens: left
    // 1920 - 120 = 1800, top 1080 - 120 = 960, and with the second monitor left 1920 + 1280 - 120
    // = 3080. A window far to the left is not pulled back. At -5000 with width 800 it ends at
    // -4200, touches no screen and gets the default placement, the same as when nothing was saved.
    const struct
    {
        const char* what;
        std::vector<ScreenArea> screens;
        std::optional<WindowGeometry> saved;
        WindowGeometry expected;
    } cases[] = {
        {"missing top", one, std::nullopt, {81, 144, 918, 1632}},
        {"on the screen", one, WindowGeometry{100, 200, 600, 800}, {100, 200, 600, 800}},
        {"left 5000", one, WindowGeometry{100, 5000, 600, 800}, {100, 1800, 600, 800}},
        {"top below", one, WindowGeometry{2000, 100, 600, 800}, {960, 100, 600, 800}},
        {"second monitor", two, WindowGeometry{100, 2500, 600, 800}, {100, 2500, 600, 800}},
        {"beyond second", two, WindowGeometry{100, 9000, 600, 800}, {100, 3080, 600, 800}},
        {"far left, on nothing", one, WindowGeometry{100, -5000, 600, 800}, {81, 144, 918, 1632}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlaceMainWindow(c.saved, c.screens), c.expected) << c.what;

    TestFolder folder;
    ApplyEnvironment env = Environment(folder);
    // A geometry value that is not an integer keeps the current one.
    const SettingsRecord s = ApplyConfig(
        TableOf({{"0.0", "50"}, {"0.1", "5000"}, {"0.2", "tall"}, {"0.3", "700"}}), env);
    // The unreadable height becomes the 600 of the current geometry, and left 5000 becomes 1800,
    // so the placement rules also run on values that come from the table.
    EXPECT_EQ((WindowGeometry{s.WindowTop, s.WindowLeft, s.WindowHeight, s.WindowWidth}),
              (WindowGeometry{50, 1800, env.currentGeometry.height, 700}));
}

TEST(Settings, StoreWritesEveryKeyInOrderAndReadsBackTheSame)
{
    TestFolder folder;
    const ApplyEnvironment env = Environment(folder);
    SettingsRecord s = DefaultSettings(env);
    s.WindowTop = 30;
    s.WindowLeft = 40;
    s.WindowHeight = 700;
    s.WindowWidth = 900;
    s.Language = "GERMAN";
    s.VolumeName = "Ferien 2025 — Ålesund";
    s.QueueHeaderLayout = QByteArray("\x01\x00\x7f", 3);
    s.OnlinePanelList = {"a", "b"};
    s.Confirmations[kConfirmAudioWithNonAudio] = {true, true, false};
    s.PrintElements[kPrintAttributes] = {true, 255, "DejaVu Sans", 11, 0, true, false, true, 2};
    s.ProgressWindowLeft = 12;
    s.AspiLibraryPath = "/opt/aspi/libvdrive-aspi.so";
    s.TranslationRecipients = "a@example.org;b@example.org";
    s.AudioNormalize = kAudioNormalizeTrack;

    ConfigTable table;
    StoreConfig(s, "0.1.0.0", table);
    std::vector<QString> keys;
    for (const auto& record : table.Records())
        keys.push_back(record.key);
    EXPECT_EQ(keys, ConfigKeysInOrder());
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.front(), "0.0");
    EXPECT_EQ(keys.back(), "11.8");
    // 1.45 (ASPI-style library), 1.46 to 1.48 (Rock Ridge), 1.49 (audio normalisation) and the
    // nine service addresses 11.x are the keys of Linux.
    EXPECT_EQ(keys.size(), 16u + 30 + 5 + 36 + 3 + 3 + 1 + 1 + 70 + 2 + 9 + 1);
    EXPECT_EQ(table.ReadStringSetting("0.13", ""), "0.1.0.0");

    const auto path = folder / kConfigFileName;
    ASSERT_TRUE(table.SaveConfig(path));
    ConfigTable loaded;
    ASSERT_TRUE(loaded.LoadConfig(path));
    EXPECT_EQ(ApplyConfig(loaded, env), s);
}

TEST(Settings, FirstStartRule)
{
    TestFolder folder;
    const auto path = folder / kConfigFileName;
    // With no file present, startup reports a first start and at once saves a table without
    // records, so the file exists from then on.
    StartupConfig first = LoadConfigAtStartup(path);
    EXPECT_TRUE(first.firstStart);
    EXPECT_TRUE(first.saveStatus);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_TRUE(first.table.Records().empty());

    // A file that holds only some keys is no first start.
    ASSERT_TRUE(TableOf({{"0.4", "ITALIAN"}}).SaveConfig(path));
    StartupConfig second = LoadConfigAtStartup(path);
    EXPECT_FALSE(second.firstStart);
    EXPECT_EQ(second.table.ReadStringSetting("0.4", ""), "ITALIAN");

    // Deleted while running: the next store recreates it with every key.
    std::filesystem::remove(path);
    ConfigTable table = second.table;
    // ApplyConfig has finished reading the table before StoreConfig begins to change it, so using
    // one table for both is fine. The single "0.4" record grows to the full set of keys.
    StoreConfig(ApplyConfig(table, Environment(folder)), "0.1.0.0", table);
    ASSERT_TRUE(table.SaveConfig(path));
    ConfigTable reread;
    ASSERT_TRUE(reread.LoadConfig(path));
    EXPECT_EQ(reread.Records().size(), ConfigKeysInOrder().size());
}

TEST(Settings, UnreadableFileIsKeptAsideOnFirstStart)
{
    TestFolder folder;
    const auto path = folder / kConfigFileName;
    std::ofstream(path) << "garbage that is no table";
    StartupConfig startup = LoadConfigAtStartup(path, {2, std::chrono::milliseconds(1), {}});
    // Damaged content counts as a first start too. The load status keeps the error, while the save
    // status reports that a new file was written.
    EXPECT_TRUE(startup.firstStart);
    EXPECT_FALSE(startup.loadStatus);
    EXPECT_TRUE(startup.saveStatus);
    const auto kept = folder / (std::string(kConfigFileName) + ".unreadable");
    ASSERT_TRUE(std::filesystem::exists(kept));
    std::ifstream in(kept);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, "garbage that is no table");
    // The old content now sits under the longer name, and the normal path must hold a table that
    // loads.
    ConfigTable fresh;
    EXPECT_TRUE(fresh.LoadConfig(path));
}
