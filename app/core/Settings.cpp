#include "Settings.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace quillmere {

// Entries are matched to ConfirmationIndex by position, so a new question needs its row at the
// same place. The numbers cannot be computed from the index, because 24 is skipped: entry 9 has 22
// and 23, entry 10 has 25 and 26.
const std::array<ConfirmationTexts, kConfirmationCount> kConfirmationTexts{{
    {4, 5},
    {6, 7},
    {8, 9},
    {10, 11},
    {12, 13},
    {14, 15},
    {16, 17},
    {18, 19},
    {20, 21},
    {22, 23},
    {25, 26},
    {27, 28},
}};

namespace {

// Joins the two numbers without padding, so group 3 and index 12 give "3.12".
QString Key(int group, int index)
{
    return QString::number(group) + u'.' + QString::number(index);
}

// An empty text would turn into "/", which is why the rule for key "1.34" tests for emptiness
// before it calls this.
QString WithTrailingSlash(QString folder)
{
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

// Geometry keys are gathered while the keys are read and placed after all of them.
struct ApplyState
{
    // The slot number is the key index, so "0.2" lands in slot 2. A slot stays empty when its key
    // is missing or its text is not an integer.
    std::optional<int> geometry[4]; // top, left, height, width as stored and valid
    // Records only that key "0.0" exists, even when its text is no integer; ApplyConfig uses it to
    // decide whether there is a saved placement at all.
    bool topPresent = false;
};

// One configuration key with both directions. apply finds the default already in the record and
// leaves it there when the table has nothing usable; store gets the key and the program version,
// which only the rule for "0.13" uses.
struct KeyRule
{
    int group;
    int index;
    std::function<void(SettingsRecord&, const ConfigTable&, const QString&, const ApplyEnvironment&,
                       ApplyState&)>
        apply;
    std::function<void(const SettingsRecord&, ConfigTable&, const QString&, const QString&)> store;
};

// Gives back a mutable reference to one member, so a single accessor serves for reading the old
// value, assigning the new one and storing it.
template <typename T> using Field = std::function<T&(SettingsRecord&)>;

// Lets store functions use the same accessor on a const record. This holds only as long as
// accessors do nothing but return a reference, since the const is cast away for the call.
template <typename T> const T& Get(const Field<T>& field, const SettingsRecord& s)
{
    return field(const_cast<SettingsRecord&>(s));
}

// Passes the member's present value as the fallback, so the defaults live in the record alone and
// are not repeated in the rules.
KeyRule BoolRule(int group, int index, Field<bool> field)
{
    return {group, index,
            [field](SettingsRecord& s, const ConfigTable& t, const QString& key,
                    const ApplyEnvironment&,
                    ApplyState&) { field(s) = t.ReadBoolSetting(key, field(s)); },
            [field](const SettingsRecord& s, ConfigTable& t, const QString& key, const QString&) {
                t.WriteBoolSetting(key, Get(field, s));
            }};
}

// The minimum is applied on reading only: with a minimum of 16 a stored 4 is read as 16, while
// storing writes the member unchanged. Without a minimum argument the limit is INT32_MIN and
// nothing is raised.
KeyRule IntRule(int group, int index, Field<int> field, int minimum = INT32_MIN)
{
    return {group, index,
            [field, minimum](SettingsRecord& s, const ConfigTable& t, const QString& key,
                             const ApplyEnvironment&, ApplyState&) {
                field(s) = std::max(minimum, t.ReadIntSetting(key, field(s)));
            },
            [field](const SettingsRecord& s, ConfigTable& t, const QString& key, const QString&) {
                t.WriteIntSetting(key, Get(field, s));
            }};
}

KeyRule StringRule(int group, int index, Field<QString> field)
{
    return {group, index,
            [field](SettingsRecord& s, const ConfigTable& t, const QString& key,
                    const ApplyEnvironment&,
                    ApplyState&) { field(s) = t.ReadStringSetting(key, field(s)); },
            [field](const SettingsRecord& s, ConfigTable& t, const QString& key, const QString&) {
                t.WriteSetting(key, Get(field, s));
            }};
}

// Reading does not touch the record, only the ApplyState; ApplyConfig fills the four members once
// all rules have run. Writing goes straight from the member like any other integer.
KeyRule GeometryRule(int index, Field<int> field)
{
    return {0, index,
            [index](SettingsRecord&, const ConfigTable& t, const QString& key,
                    const ApplyEnvironment&, ApplyState& state) {
                QString text;
                const bool present = t.ReadSetting(key, text);
                if (index == 0)
                    state.topPresent = present;
                if (present)
                    state.geometry[index] = ParseDecimalInt(text);
            },
            [field](const SettingsRecord& s, ConfigTable& t, const QString& key, const QString&) {
                t.WriteIntSetting(key, Get(field, s));
            }};
}

// Makes an accessor for a plain member. The "auto&" return type is essential: with plain "auto"
// the lambda would return a copy and assignments would miss the record.
#define MEMBER(name)                                                                               \
    [](SettingsRecord & s) -> auto&                                                                \
    {                                                                                              \
        return s.name;                                                                             \
    }

std::vector<KeyRule> BuildRules()
{
    std::vector<KeyRule> rules;
    rules.push_back(GeometryRule(0, MEMBER(WindowTop)));
    rules.push_back(GeometryRule(1, MEMBER(WindowLeft)));
    rules.push_back(GeometryRule(2, MEMBER(WindowHeight)));
    rules.push_back(GeometryRule(3, MEMBER(WindowWidth)));
    rules.push_back(StringRule(0, 4, MEMBER(Language)));
    rules.push_back(IntRule(0, 5, MEMBER(DataBurnCount)));
    rules.push_back(IntRule(0, 6, MEMBER(AudioBurnCount)));
    rules.push_back(IntRule(0, 7, MEMBER(EraseCount)));
    rules.push_back(BoolRule(0, 8, MEMBER(ShowLog)));
    rules.push_back(BoolRule(0, 9, MEMBER(ShowFolderSize)));
    rules.push_back(BoolRule(0, 10, MEMBER(DonationAsked)));
    rules.push_back(StringRule(0, 12, MEMBER(ToolbarButtons)));
    // The stored version is informative only.
    rules.push_back({0, 13, [](auto&, auto&, auto&, auto&, auto&) {},
                     [](const SettingsRecord&, ConfigTable& t, const QString& key,
                        const QString& version) { t.WriteSetting(key, version.toLower()); }});
    rules.push_back(IntRule(0, 14, MEMBER(LastMediumClass)));
    rules.push_back(BoolRule(0, 15, MEMBER(AutoUpdate)));
    rules.push_back(BoolRule(0, 16, MEMBER(ShowOnlineHelp)));

    rules.push_back(BoolRule(1, 0, MEMBER(DataUnderrunProtection)));
    rules.push_back(BoolRule(1, 1, MEMBER(DataJoliet)));
    rules.push_back(IntRule(1, 5, MEMBER(DataCacheSizeMB), 16));
    rules.push_back(BoolRule(1, 6, MEMBER(VerifyAfterBurn)));
    rules.push_back(BoolRule(1, 7, MEMBER(EjectAfterDataBurn)));
    rules.push_back(IntRule(1, 11, MEMBER(Reserved1_11)));
    rules.push_back(BoolRule(1, 12, MEMBER(QuickErase)));
    rules.push_back(StringRule(1, 13, MEMBER(DataVolumeNameTemplate)));
    rules.push_back(IntRule(1, 14, MEMBER(DataVolumeIncrement)));
    rules.push_back(BoolRule(1, 16, MEMBER(AudioUnderrunProtection)));
    rules.push_back(BoolRule(1, 17, MEMBER(AudioPerformOPC)));
    rules.push_back(IntRule(1, 20, MEMBER(AudioCacheSizeMB), 16));
    rules.push_back(StringRule(1, 28, MEMBER(AudioTitleTemplate)));
    rules.push_back(IntRule(1, 29, MEMBER(AudioVolumeIncrement)));
    rules.push_back(StringRule(1, 30, MEMBER(CDTextSongWriter)));
    rules.push_back(StringRule(1, 31, MEMBER(CDTextPerformer)));
    rules.push_back(StringRule(1, 32, MEMBER(CDTextCatalog)));
    rules.push_back(IntRule(1, 33, MEMBER(AudioWriteMethod)));
    rules.push_back(
        {1, 34,
         [](SettingsRecord& s, const ConfigTable& t, const QString& key,
            const ApplyEnvironment& env, ApplyState&) {
             QString stored;
             if (t.ReadSetting(key, stored) && !stored.isEmpty()) {
                 stored = WithTrailingSlash(stored);
                 std::error_code ec;
                 const std::filesystem::path folder = stored.toStdString();
                 if (std::filesystem::is_directory(folder, ec) ||
                     std::filesystem::create_directories(folder, ec)) {
                     s.WavTempFolder = stored;
                     return;
                 }
             }
             std::error_code ec;
             std::filesystem::create_directories(env.defaultWavFolder, ec);
             s.WavTempFolder =
                 WithTrailingSlash(QString::fromStdString(env.defaultWavFolder.string()));
         },
         [](const SettingsRecord& s, ConfigTable& t, const QString& key, const QString&) {
             t.WriteSetting(key, WithTrailingSlash(s.WavTempFolder));
         }});
    rules.push_back(BoolRule(1, 35, MEMBER(InterceptAutoPlay)));
    rules.push_back(IntRule(1, 36, MEMBER(PauseBetweenTracksMs)));
    rules.push_back(
        {1, 40,
         [](SettingsRecord& s, const ConfigTable& t, const QString& key, const ApplyEnvironment&,
            ApplyState&) {
             QString stored;
             if (!t.ReadSetting(key, stored))
                 return;
             auto decoded = QByteArray::fromBase64Encoding(stored.toLatin1(),
                                                           QByteArray::AbortOnBase64DecodingErrors);
             if (decoded)
                 s.QueueHeaderLayout = *decoded;
         },
         [](const SettingsRecord& s, ConfigTable& t, const QString& key, const QString&) {
             t.WriteSetting(key, QString::fromLatin1(s.QueueHeaderLayout.toBase64()));
         }});
    rules.push_back(BoolRule(1, 41, MEMBER(AspiInternalFirst)));
    rules.push_back(BoolRule(1, 42, MEMBER(DataISO9660v1999)));
    rules.push_back(BoolRule(1, 43, MEMBER(DataUDFBridge)));
    rules.push_back(IntRule(1, 44, MEMBER(RecorderIndex)));
    rules.push_back(StringRule(1, 45, MEMBER(AspiLibraryPath)));
    rules.push_back(BoolRule(1, 46, MEMBER(DataRockRidge)));
    rules.push_back(BoolRule(1, 47, MEMBER(DataRationalRock)));
    rules.push_back(BoolRule(1, 48, MEMBER(DataKeepLinks)));
    rules.push_back({1, 49,
                     [](SettingsRecord& s, const ConfigTable& t, const QString& key,
                        const ApplyEnvironment&, ApplyState&) {
                         const int stored = t.ReadIntSetting(key, kAudioNormalizeOff);
                         s.AudioNormalize = stored == kAudioNormalizeAlbum ||
                                                    stored == kAudioNormalizeTrack
                                                ? stored
                                                : kAudioNormalizeOff;
                     },
                     [](const SettingsRecord& s, ConfigTable& t, const QString& key,
                        const QString&) { t.WriteIntSetting(key, s.AudioNormalize); }});

    rules.push_back(StringRule(2, 0, MEMBER(AddWindowFolder)));
    rules.push_back(IntRule(2, 1, MEMBER(AddWindowTop)));
    rules.push_back(IntRule(2, 2, MEMBER(AddWindowLeft)));
    rules.push_back(IntRule(2, 3, MEMBER(AddWindowHeight)));
    rules.push_back(IntRule(2, 4, MEMBER(AddWindowWidth)));

    for (size_t q = 0; q < kConfirmationCount; ++q) {
        const int base = int(q) * 3;
        rules.push_back(BoolRule(
            3, base, [q](SettingsRecord& s) -> bool& { return s.Confirmations[q].DontAsk; }));
        rules.push_back(BoolRule(3, base + 1, [q](SettingsRecord& s) -> bool& {
            return s.Confirmations[q].BoxInitial;
        }));
        rules.push_back(BoolRule(3, base + 2, [q](SettingsRecord& s) -> bool& {
            return s.Confirmations[q].LastAnswer;
        }));
    }

    rules.push_back(IntRule(4, 0, MEMBER(DropWindowTop)));
    rules.push_back(IntRule(4, 1, MEMBER(DropWindowLeft)));
    rules.push_back(IntRule(4, 2, MEMBER(DropWindowAlpha)));
    rules.push_back(StringRule(5, 1, MEMBER(VolumeName)));
    rules.push_back(IntRule(5, 2, MEMBER(WriteSpeedX)));
    rules.push_back(BoolRule(5, 3, MEMBER(CloseDisc)));
    rules.push_back(StringRule(6, 0, MEMBER(Reserved6_0)));
    rules.push_back({7, 2,
                     [](SettingsRecord& s, const ConfigTable& t, const QString& key,
                        const ApplyEnvironment&, ApplyState&) {
                         QString stored;
                         if (t.ReadSetting(key, stored) && !stored.isEmpty())
                             s.OnlinePanelList = stored.split(u';');
                     },
                     [](const SettingsRecord& s, ConfigTable& t, const QString& key,
                        const QString&) { t.WriteSetting(key, s.OnlinePanelList.join(u';')); }});

    rules.push_back(IntRule(8, 0, MEMBER(PrintSelection)));
    rules.push_back(StringRule(8, 1, MEMBER(PrintTitleText)));
    // Per element: the first of eight consecutive keys and the alignment key.
    static constexpr std::array<std::pair<int, int>, kPrintElementCount> kPrintKeys{
        {{2, 26}, {10, 27}, {18, 28}, {29, 37}, {38, 46}, {47, 55}, {56, 64}}};
    for (size_t e = 0; e < kPrintElementCount; ++e) {
        const int base = kPrintKeys[e].first;
        auto element = [e](SettingsRecord& s) -> PrintElement& { return s.PrintElements[e]; };
        rules.push_back(BoolRule(
            8, base, [element](SettingsRecord& s) -> bool& { return element(s).Included; }));
        rules.push_back(IntRule(
            8, base + 1, [element](SettingsRecord& s) -> int& { return element(s).FontColor; }));
        rules.push_back(StringRule(
            8, base + 2, [element](SettingsRecord& s) -> QString& { return element(s).FontName; }));
        rules.push_back(IntRule(
            8, base + 3, [element](SettingsRecord& s) -> int& { return element(s).FontSize; }));
        rules.push_back(IntRule(
            8, base + 4, [element](SettingsRecord& s) -> int& { return element(s).Background; }));
        rules.push_back(BoolRule(
            8, base + 5, [element](SettingsRecord& s) -> bool& { return element(s).Bold; }));
        rules.push_back(BoolRule(
            8, base + 6, [element](SettingsRecord& s) -> bool& { return element(s).Italic; }));
        rules.push_back(BoolRule(
            8, base + 7, [element](SettingsRecord& s) -> bool& { return element(s).Underline; }));
        rules.push_back(IntRule(8, kPrintKeys[e].second, [element](SettingsRecord& s) -> int& {
            return element(s).Alignment;
        }));
    }
    rules.push_back(IntRule(8, 65, MEMBER(PrintCellBorder)));
    rules.push_back(IntRule(8, 66, MEMBER(PrintCellPadding)));
    rules.push_back(IntRule(8, 67, MEMBER(PrintCellSpacing)));
    rules.push_back(IntRule(8, 68, MEMBER(PrintPageBackground)));
    rules.push_back(StringRule(8, 69, MEMBER(PrintBackgroundImage)));

    rules.push_back(IntRule(9, 0, MEMBER(ProgressWindowTop)));
    rules.push_back(IntRule(9, 1, MEMBER(ProgressWindowLeft)));

    rules.push_back(StringRule(11, 0, MEMBER(BugFormAddress)));
    rules.push_back(StringRule(11, 1, MEMBER(DriveListAddress)));
    rules.push_back(StringRule(11, 2, MEMBER(TranslationRecipients)));
    rules.push_back(StringRule(11, 3, MEMBER(TranslationSender)));
    rules.push_back(StringRule(11, 4, MEMBER(MailRelayServer)));
    rules.push_back(StringRule(11, 5, MEMBER(FallbackDnsServer)));
    rules.push_back(StringRule(11, 6, MEMBER(OnlinePanelAddress)));
    rules.push_back(StringRule(11, 7, MEMBER(ConnectivityHosts)));
    rules.push_back(StringRule(11, 8, MEMBER(UpdateInfoAddress)));

    std::stable_sort(rules.begin(), rules.end(), [](const KeyRule& a, const KeyRule& b) {
        return std::pair(a.group, a.index) < std::pair(b.group, b.index);
    });
    return rules;
}

#undef MEMBER

// The list is built on the first call and then shared; it is const, so callers cannot disturb the
// order.
const std::vector<KeyRule>& Rules()
{
    static const std::vector<KeyRule> rules = BuildRules();
    return rules;
}

// Edges in 64 bits, with right and bottom just outside the area. A screen at left 0 with width
// 1920 therefore has right 1920.
struct Rect
{
    int64_t left, top, right, bottom;
};

// Area shared by both rectangles, or 0 when they are apart or merely touch. Both sides must be
// tested, since two negative differences would multiply to a positive area.
int64_t Overlap(const Rect& a, const Rect& b)
{
    const int64_t w = std::min(a.right, b.right) - std::max(a.left, b.left);
    const int64_t h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return (w > 0 && h > 0) ? w * h : 0;
}

// Square of the gap between the nearest edges, enough for comparing and without a root. A gap of
// 30 across and 40 down gives 2500; an axis on which the rectangles overlap adds 0.
int64_t Distance(const Rect& a, const Rect& b)
{
    const int64_t dx = std::max<int64_t>({0, b.left - a.right, a.left - b.right});
    const int64_t dy = std::max<int64_t>({0, b.top - a.bottom, a.top - b.bottom});
    return dx * dx + dy * dy;
}

// One operand is widened before the addition, so an edge beyond the int range does not overflow.
Rect ToRect(const ScreenArea& s)
{
    return {s.left, s.top, int64_t(s.left) + s.width, int64_t(s.top) + s.height};
}

Rect ToRect(const WindowGeometry& g)
{
    // A window of no size still occupies its corner.
    return {g.left, g.top, int64_t(g.left) + std::max(1, g.width),
            int64_t(g.top) + std::max(1, g.height)};
}

// Takes 15 percent off each side and splits the remainder evenly. A screen of 1000 by 800 at 0, 0
// gives width 850, height 680, left 75 and top 60; the screen's own offset is added, so a primary
// area that does not start at 0 works too.
WindowGeometry CentredOnPrimary(const ScreenArea& screen)
{
    WindowGeometry g;
    g.height = screen.height - int(std::trunc(screen.height / 100.0 * 15));
    g.width = screen.width - int(std::trunc(screen.width / 100.0 * 15));
    g.top = screen.top + (screen.height - g.height) / 2;
    g.left = screen.left + (screen.width - g.width) / 2;
    return g;
}

} // namespace

// Chooses the window's monitor, pulls the window back from that monitor's right and bottom edges,
// and only then checks whether any of it is visible. The size of a saved window is kept unless the
// placement is dropped altogether.
WindowGeometry PlaceMainWindow(std::optional<WindowGeometry> saved,
                               const std::vector<ScreenArea>& screens)
{
    // With no screens there is nothing to measure against, so the saved geometry is returned
    // unchecked, or top 0, left 0, height 600 and width 800.
    if (screens.empty())
        return saved.value_or(WindowGeometry{0, 0, 600, 800});
    if (!saved)
        return CentredOnPrimary(screens.front());
    WindowGeometry g = *saved;
    // The window's monitor: the one it overlaps most, else the nearest one.
    const ScreenArea* monitor = nullptr;
    int64_t bestOverlap = 0;
    int64_t bestDistance = INT64_MAX;
    // The first screen is taken through its overlap or its distance, so monitor is set after the
    // loop. Once some screen overlaps, distance no longer counts and only a larger overlap wins;
    // on a tie the earlier screen stays.
    for (const ScreenArea& screen : screens) {
        const int64_t overlap = Overlap(ToRect(g), ToRect(screen));
        const int64_t distance = Distance(ToRect(g), ToRect(screen));
        if (overlap > bestOverlap ||
            (bestOverlap == 0 && overlap == 0 && distance < bestDistance)) {
            monitor = &screen;
            bestOverlap = overlap;
            bestDistance = distance;
        }
    }
    // On a monitor from 0 to 1920 the limit is 1800, so a saved left of 1900 becomes 1800 and 120
    // pixels remain for the window.
    const int rightLimit = monitor->left + monitor->width - 120;
    const int bottomLimit = monitor->top + monitor->height - 120;
    if (g.left > rightLimit)
        g.left = rightLimit;
    if (g.top > bottomLimit)
        g.top = bottomLimit;
    // Tested after the pull-back, which handles only the right and bottom. A window at left -2000
    // with width 800 is not moved by it, overlaps no screen starting at 0, and is therefore
    // centred anew.
    const bool onSomeMonitor = std::any_of(screens.begin(), screens.end(), [&](const auto& s) {
        return Overlap(ToRect(g), ToRect(s)) > 0;
    });
    if (!onSomeMonitor)
        return CentredOnPrimary(screens.front());
    return g;
}

// Completes the initial values of SettingsRecord with those that depend on the environment.
// ApplyConfig relies on every default being in place before the rules run.
SettingsRecord DefaultSettings(const ApplyEnvironment& env)
{
    SettingsRecord s;
    s.WavTempFolder = WithTrailingSlash(QString::fromStdString(env.defaultWavFolder.string()));
    s.AspiInternalFirst = env.aspiInternalFirstDefault;
    for (PrintElement& element : s.PrintElements)
        element.FontName = env.defaultFontName;
    s.PrintElements[kPrintTitle].Included = true;
    s.PrintElements[kPrintTitle].FontColor = 16777215;
    s.PrintElements[kPrintTitle].Background = 0;
    s.PrintElements[kPrintName].Included = true;
    s.PrintElements[kPrintPath].Background = 65535;
    const WindowGeometry placed = PlaceMainWindow(std::nullopt, env.screens);
    s.WindowTop = placed.top;
    s.WindowLeft = placed.left;
    s.WindowHeight = placed.height;
    s.WindowWidth = placed.width;
    return s;
}

// The defaults must come first, since rules fall back on what the record holds, and the window is
// placed last, when all four geometry slots are known.
SettingsRecord ApplyConfig(const ConfigTable& table, const ApplyEnvironment& env)
{
    SettingsRecord s = DefaultSettings(env);
    ApplyState state;
    for (const KeyRule& rule : Rules())
        rule.apply(s, table, Key(rule.group, rule.index), env, state);

    std::optional<WindowGeometry> saved;
    // Key "0.0" decides: without it the other three are ignored and the window is centred. With
    // it, each missing or invalid value is taken from the current geometry, so a table with only
    // "0.0" = 50 moves the top and keeps the rest.
    if (state.topPresent) {
        const WindowGeometry& current = env.currentGeometry;
        saved = WindowGeometry{
            state.geometry[0].value_or(current.top), state.geometry[1].value_or(current.left),
            state.geometry[2].value_or(current.height), state.geometry[3].value_or(current.width)};
    }
    const WindowGeometry placed = PlaceMainWindow(saved, env.screens);
    s.WindowTop = placed.top;
    s.WindowLeft = placed.left;
    s.WindowHeight = placed.height;
    s.WindowWidth = placed.width;
    return s;
}

// Writes every rule's key, including members that still hold their defaults. Values pass through
// the rules, so the version goes out in lower case and the folder of "1.34" with its slash.
void StoreConfig(const SettingsRecord& settings, const QString& version, ConfigTable& table)
{
    for (const KeyRule& rule : Rules())
        rule.store(settings, table, Key(rule.group, rule.index), version);
}

std::vector<QString> ConfigKeysInOrder()
{
    std::vector<QString> keys;
    for (const KeyRule& rule : Rules())
        keys.push_back(Key(rule.group, rule.index));
    return keys;
}

// A failed load is not an error for the caller: it gets an empty table with firstStart set, and
// the two statuses tell why loading failed and whether the new file was saved.
StartupConfig LoadConfigAtStartup(const std::filesystem::path& path, const ReadRetryPolicy& policy)
{
    StartupConfig startup;
    startup.loadStatus = startup.table.LoadConfig(path, policy);
    if (!startup.loadStatus) {
        startup.firstStart = true;
        // Makes sure that an empty table is saved, whatever the failed load has left in it.
        startup.table.Clear();
        // A file that exists but cannot be used is moved aside rather than overwritten, so
        // that the user's settings can still be recovered by hand.
        std::error_code ec;
        // Tells a file that is merely missing, where nothing needs moving, from one that exists
        // but did not load.
        if (std::filesystem::exists(path, ec)) {
            std::filesystem::path aside = path;
            // Appends to the file name itself, so "a.cfg" becomes "a.cfg.unreadable" in the same
            // folder; "/=" would add a path component instead.
            aside += ".unreadable";
            std::filesystem::rename(path, aside, ec);
        }
        startup.saveStatus = startup.table.SaveConfig(path);
    }
    return startup;
}

} // namespace quillmere
