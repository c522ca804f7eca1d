#pragma once
// The settings record: one member per configuration key, filled from the table at start-up
// (ApplyConfig) and written back in key order (StoreConfig). The screens, the current window
// geometry and the folders come in as parameters so that the rules can be tested.

#include "ConfigTable.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <filesystem>
#include <vector>

namespace quillmere {

// One question of the warning dialog with a "don't display again" box: keys N, N+1, N+2.
struct ConfirmationTriple
{
    bool DontAsk = false;
    bool BoxInitial = false;
    bool LastAnswer = true;
    bool operator==(const ConfirmationTriple&) const = default;
};

enum ConfirmationIndex : size_t
{
    kConfirmDataBurn,          // "3.0"
    kConfirmAudioBurn,         // "3.3"
    kConfirmQuickErase,        // "3.6"
    kConfirmFullErase,         // "3.9"
    kConfirmSendRecorderInfo,  // "3.12"
    kConfirmDeleteSelected,    // "3.15"
    kConfirmDeleteAll,         // "3.18"
    kConfirmCloseDisc,         // "3.21"
    kConfirmBurnImage,         // "3.24"
    kConfirmSessionsFound,     // "3.27"
    kConfirmNewCompilation,    // "3.30"
    kConfirmAudioWithNonAudio, // "3.33"
    kConfirmationCount
};

// Language section 17 title and text keys of each question.
struct ConfirmationTexts
{
    int titleKey;
    int textKey;
};
extern const std::array<ConfirmationTexts, kConfirmationCount> kConfirmationTexts;

// One printed element of the list printing window.
struct PrintElement
{
    bool Included = false;
    int FontColor = 0;
    QString FontName;
    int FontSize = 8;
    int Background = 16777215;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    int Alignment = 0; // 0 left, 1 centre, 2 right
    bool operator==(const PrintElement&) const = default;
};

enum PrintElementIndex : size_t
{
    kPrintTitle,
    kPrintName,
    kPrintPath,
    kPrintSizeDuration,
    kPrintType,
    kPrintModified,
    kPrintAttributes,
    kPrintElementCount
};

struct WindowGeometry
{
    int top = 0;
    int left = 0;
    int height = 0;
    int width = 0;
    bool operator==(const WindowGeometry&) const = default;
};

// The available area of one monitor; the first one is the primary monitor.
struct ScreenArea
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// Values of SettingsRecord::AudioNormalize; any other stored value reads as off.
constexpr int kAudioNormalizeOff = 0;
constexpr int kAudioNormalizeAlbum = 1;
constexpr int kAudioNormalizeTrack = 2;

struct SettingsRecord
{
    // "0.x": main window and counters
    int WindowTop = 0;
    int WindowLeft = 0;
    int WindowHeight = 0;
    int WindowWidth = 0;
    QString Language = QStringLiteral("ENGLISH");
    int DataBurnCount = 0;
    int AudioBurnCount = 0;
    int EraseCount = 0;
    bool ShowLog = true;
    bool ShowFolderSize = false;
    bool DonationAsked = false;
    QString ToolbarButtons = QStringLiteral("2;3;7;32;0;1;9;10;22;24;34;21;11");
    int LastMediumClass = 0;
    bool AutoUpdate = false;
    bool ShowOnlineHelp = true;
    // "1.x": recording
    bool DataUnderrunProtection = true;
    bool DataJoliet = true;
    int DataCacheSizeMB = 32;
    bool VerifyAfterBurn = false;
    bool EjectAfterDataBurn = false;
    int Reserved1_11 = 0;
    bool QuickErase = true;
    QString DataVolumeNameTemplate = QStringLiteral("Disc <#increment> <#dd><#mm><#yy>");
    int DataVolumeIncrement = 1;
    bool AudioUnderrunProtection = true;
    bool AudioPerformOPC = true;
    int AudioCacheSizeMB = 32;
    QString AudioTitleTemplate = QStringLiteral("Disc <#increment> <#dd><#mm><#yy>");
    int AudioVolumeIncrement = 1;
    QString CDTextSongWriter;
    QString CDTextPerformer;
    QString CDTextCatalog;
    int AudioWriteMethod = 0; // 0 disc-at-once, 1 track-at-once
    QString WavTempFolder;    // always with a trailing "/"
    bool InterceptAutoPlay = true;
    int PauseBetweenTracksMs = 0;
    QByteArray QueueHeaderLayout; // decoded; empty when none was stored or it did not decode
    bool AspiInternalFirst = true;
    bool DataISO9660v1999 = true;
    bool DataUDFBridge = false;
    int RecorderIndex = 0;
    QString AspiLibraryPath; // "1.45", the ASPI-style library; empty for the built-in default
    bool DataRockRidge = true;     // "1.46", on as Linux peers write it
    bool DataRationalRock = false; // "1.47": owners 0, read for all, no write or set-id bits
    bool DataKeepLinks = false;    // "1.48": symbolic links recorded as links
    // "1.49": loudness normalisation of audio CDs; kAudioNormalizeOff, ...Album or ...Track
    int AudioNormalize = 0;
    // "2.x": files/folders picker
    QString AddWindowFolder;
    int AddWindowTop = 0;
    int AddWindowLeft = 0;
    int AddWindowHeight = 0;
    int AddWindowWidth = 0;
    // "3.x"
    std::array<ConfirmationTriple, kConfirmationCount> Confirmations{};
    // "4.x": drop-target window
    int DropWindowTop = 0;
    int DropWindowLeft = 0;
    int DropWindowAlpha = 180;
    // "5.x": command panel
    QString VolumeName;
    int WriteSpeedX = 0;
    bool CloseDisc = true;
    QString Reserved6_0;
    QStringList OnlinePanelList;
    // "8.x": printing
    int PrintSelection = 0; // 0 all items, 1 only the selected ones
    QString PrintTitleText = QStringLiteral("Compilation Title");
    std::array<PrintElement, kPrintElementCount> PrintElements{};
    int PrintCellBorder = 1;
    int PrintCellPadding = 1;
    int PrintCellSpacing = 1;
    int PrintPageBackground = 16777215;
    QString PrintBackgroundImage;
    // "9.x": progress window
    int ProgressWindowTop = -10000;
    int ProgressWindowLeft = -10000;
    // "11.x": addresses of the mail and online services. Empty means the feature is off and
    // nothing is contacted; lists are separated by ";".
    QString BugFormAddress;        // "11.0"
    QString DriveListAddress;      // "11.1"
    QString TranslationRecipients; // "11.2"
    QString TranslationSender;     // "11.3"
    QString MailRelayServer;       // "11.4"
    QString FallbackDnsServer;     // "11.5"
    QString OnlinePanelAddress;    // "11.6"
    QString ConnectivityHosts;     // "11.7"
    QString UpdateInfoAddress;     // "11.8"

    bool operator==(const SettingsRecord&) const = default;
};

struct ApplyEnvironment
{
    std::vector<ScreenArea> screens; // the first is the primary monitor
    WindowGeometry currentGeometry;  // kept for geometry keys that are not integers
    std::filesystem::path defaultWavFolder;
    QString defaultFontName = QStringLiteral("verdana");
    bool aspiInternalFirstDefault = true;
};

// A record with every default of the table (the geometry and folder defaults come from env).
SettingsRecord DefaultSettings(const ApplyEnvironment& env);

// Fills the record from the table, key by key, with the defaults for missing keys.
SettingsRecord ApplyConfig(const ConfigTable& table, const ApplyEnvironment& env);

// Writes every key from the record in key order ("0.0" first, "11.8" last). version is the
// program's four-part version number.
void StoreConfig(const SettingsRecord& settings, const QString& version, ConfigTable& table);

// The main window's placement rule: 85% of the primary screen, centred, when the saved top was
// missing or the window lies on no monitor; otherwise its left and top edges are pulled back to
// 120 pixels inside the right and bottom edges of its monitor.
WindowGeometry PlaceMainWindow(std::optional<WindowGeometry> saved,
                               const std::vector<ScreenArea>& screens);

// Every configuration key in the order StoreConfig writes them.
std::vector<QString> ConfigKeysInOrder();

// Start-up: load the file; when that fails this is a first start, and a fresh empty table is
// saved at once so that the file exists from then on. A file that exists but cannot be read or
// decoded is first renamed to "<name>.unreadable".
struct StartupConfig
{
    ConfigTable table;
    bool firstStart = false;
    Status loadStatus; // why loading failed, for a first start
    Status saveStatus; // the result of the first-start save
};
StartupConfig LoadConfigAtStartup(const std::filesystem::path& path,
                                  const ReadRetryPolicy& policy = {});

} // namespace quillmere
