#include "audio/AudioDevice.h"

#include "drive/AspiLayer.h"
#include "drive/AudioCdb.h"
#include "drive/SenseText.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

namespace quillmere::audio {

namespace {

using namespace std::chrono_literals;
namespace cdb = drive::cdb;
namespace acdb = drive::audio;
namespace timeout = drive::audio::timeout;

constexpr uint8_t kFlagsIn = drive::kSrbFlagEventNotify | drive::kSrbFlagDataIn;   // 48h
constexpr uint8_t kFlagsOut = drive::kSrbFlagEventNotify | drive::kSrbFlagDataOut; // 50h
constexpr uint8_t kFlagsNone = drive::kSrbFlagEventNotify;                         // 40h

constexpr uint8_t kSrbCommandAbort = 3;
// Lower limit for the wait in ExecSCSICommand, whatever shorter timeout a caller passes.
constexpr uint32_t kMinimumWaitMs = 10000;
// Stands in for a write speed that the drive reports as 0, so that later code has a usable value.
constexpr uint16_t kFallbackWriteSpeed = 1385;

// ASPI abort request: the block to abort follows the common header.
struct SrbAbort
{
    uint8_t SRB_Cmd;
    uint8_t SRB_Status;
    uint8_t SRB_HaId;
    uint8_t SRB_Flags;
    uint32_t SRB_Hdr_Rsvd;
    // Points at the very request block that was sent, since the layer identifies the command by
    // its block.
    void* SRB_ToAbort;
};

// How long the first command of a job waits for a drive that is busy or becoming ready, and
// how many attentions in a row it takes (one per event: disc loaded, reset, mode changed).
constexpr auto kSettlePeriod = std::chrono::seconds(10);
constexpr auto kSettleStep = std::chrono::milliseconds(200);
constexpr int kSettleAttentions = 8;
constexpr uint8_t kSenseKeyNotReady = 0x02;
constexpr uint8_t kSenseKeyUnitAttention = 0x06;
constexpr uint8_t kAscNotReady = 0x04;

constexpr const char* kTextInvalidDevice = "INVALID DEVICE ID / NOT A CD OR DVD DRIVE";

std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return "";
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Control characters become blanks one for one, so the text keeps its length and the fixed-width
// inquiry fields keep their padding. QuirksFor relies on this where it compares names with their
// trailing blank.
std::string CleanText(const uint8_t* bytes, size_t length)
{
    std::string text(reinterpret_cast<const char*>(bytes), length);
    for (char& c : text) {
        // The cast keeps bytes from 0x80 up from comparing as negative numbers and being blanked
        // as well.
        if (static_cast<unsigned char>(c) < 0x20) {
            c = ' ';
        }
    }
    return text;
}

// SCSI answers carry the high byte first: the bytes 02 A5 give 0x02A5, which is 677.
uint16_t Be16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

uint32_t Be32(const uint8_t* p)
{
    // Each byte is widened before the shift, because a byte of 0x80 or more shifted by 24 would
    // not fit a signed int.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Where a mode page starts in a MODE SENSE (10) answer: after the 8-byte header, or after a
// block descriptor; a few drives answer one byte short.
size_t PageOffset(const uint8_t* answer, uint8_t page, bool sixteenFirst)
{
    // The low six bits hold the page code and the upper two are flags, so a first byte of 0xAA
    // still matches page 0x2A.
    const auto is = [&](size_t at) { return (answer[at] & 0x3F) == page; };
    if (sixteenFirst && is(16)) {
        return 16;
    }
    if (!is(8) && is(7)) {
        return 7;
    }
    // Also the answer when the page was found nowhere. Callers get an offset in every case and no
    // sign of a miss.
    return 8;
}

// The SCSI address of an optical block device, from sysfs (host:channel:target:lun).
bool SysfsAddress(const std::string& name, int& host, int& target)
{
    // The device link ends in the address itself: a target of "../../../2:0:0:0" gives host 2 and
    // target 0. All four numbers must parse, though only two are handed back.
    std::error_code error;
    const auto link = std::filesystem::read_symlink("/sys/class/block/" + name + "/device", error);
    if (error) {
        return false;
    }
    int channel = 0;
    int lun = 0;
    return std::sscanf(link.filename().c_str(), "%d:%d:%d:%d", &host, &channel, &target, &lun) == 4;
}

} // namespace

// The index is the number returned by GetDiscType, so the order of the names must follow the
// numbers in its switch. Values from 16 up read as "UNKNOWN", like 0.
const char* DiscTypeName(uint8_t discType)
{
    static const char* const kNames[] = {
        "UNKNOWN", "CD-ROM", "CD-R",   "CD-RW", "DVD-ROM",  "DVD-R",    "DVD-RAM", "DVD-RW",
        "DVD-RW",  "DVD-RW", "DVD+RW", "DVD+R", "DVD+R DL", "DDCD-ROM", "DDCD-R",  "DDCD-RW"};
    return discType < std::size(kNames) ? kNames[discType] : kNames[0];
}

// Chooses workarounds by the names in the inquiry answer. The product is compared both trimmed and
// raw: trimming takes blanks off the ends only, so the double blank inside "CD-RW  CRX800E" has to
// match.
DriveQuirks QuirksFor(const std::string& rawVendor, const std::string& rawProduct)
{
    DriveQuirks quirks;
    std::string vendor = Trim(rawVendor);
    if (vendor.size() < 3) {
        vendor = "     ";
    }
    const std::string product = Trim(rawProduct);
    quirks.assumeUnderrunProtection = product == "CD-W512EB";
    quirks.linkSizeValid = product == "CRX175E" || product == "CD-RW  CRX800E";
    // Compared untrimmed: both literals fill the whole 16-character product field, including the
    // blank at the end.
    quirks.slowReady = rawProduct == "DVD-RW  DVR-103 " || rawProduct == "DVD-RW  DVR-104 ";
    // A search that may only match at position 0 is a prefix test, so these cover whole families
    // of products.
    quirks.slowReadyModule = product.rfind("UJDA", 0) == 0 || vendor.rfind("TDK", 0) == 0;
    quirks.noImmediateClose = product == "CDRW321040X";
    return quirks;
}

TSCSIDevice::TSCSIDevice()
{
    // The names are needed later for the diagnostic line of a failed command.
    drive::FillCommandNames(m_commandNames, true);
    // A layer loaded before (by another component of the process) is used at once.
    if (drive::ASPIInitialized()) {
        m_internalFirst = drive::AspiInternalFirst();
        AttachAspi(drive::ActiveAspi(), drive::ActiveAspiName() == drive::kInternalAspiName);
    }
}

// The adapters must be counted before the list is built, because RefreshDeviceList takes its range
// from m_adapterCount. An empty interface is stored as well and then skips both steps.
void TSCSIDevice::AttachAspi(drive::AspiInterface aspi, bool builtInEmulation)
{
    m_aspi = std::move(aspi);
    m_builtInEmulation = builtInEmulation;
    if (m_aspi) {
        m_aspi.getSupportInfo();
        m_adapterCount = HostAdapterInquiry(0, nullptr, nullptr);
        RefreshDeviceList();
    }
}

bool TSCSIDevice::InitializeASPI(bool internalFirst, const std::string& libraryPath)
{
    m_internalFirst = internalFirst;
    bool loaded = false;
    // An exception from loading counts as an ordinary failure, so callers have only the return
    // value to check.
    try {
        loaded = drive::LoadASPI(internalFirst, libraryPath);
    } catch (...) {
        loaded = false;
    }
    if (!loaded) {
        // Without an interface ExecSCSICommand answers kStatusNoDevice, and the old list would
        // name drives that can no longer be reached.
        m_aspi = {};
        m_deviceList.clear();
        return false;
    }
    AttachAspi(drive::ActiveAspi(), drive::ActiveAspiName() == drive::kInternalAspiName);
    return true;
}

// Acts only while the built-in layer is in use. The interface is fetched again after the reload,
// but the device list and the selected address stay as they were.
void TSCSIDevice::ReloadASPI()
{
    if (!m_builtInEmulation) {
        return;
    }
    drive::ReloadASPI();
    m_aspi = drive::ActiveAspi();
    m_builtInEmulation = drive::ActiveAspiName() == drive::kInternalAspiName;
}

// The setting belongs to the built-in layer, so the call has no effect with another one.
void TSCSIDevice::SetCloseAfterCommand(bool close)
{
    if (m_builtInEmulation) {
        drive::BuiltInAspi().SetCloseAfterCommand(close);
    }
}

void TSCSIDevice::DebugMessage(const std::string& text, uint8_t type)
{
    if (OnDebugMessage) {
        OnDebugMessage(text, type);
    }
}

// Returns the number of adapters, or 0 when there is no layer or the inquiry does not complete.
// Either text pointer may be null. The block starts zeroed, so a text that the layer does not fill
// in comes out empty.
uint8_t TSCSIDevice::HostAdapterInquiry(uint8_t adapter, std::string* managerId,
                                        std::string* identifier)
{
    if (!m_aspi) {
        return 0;
    }
    SRB_HAInquiry inquiry{};
    inquiry.SRB_Cmd = drive::kSrbCommandHostAdapterInquiry;
    inquiry.SRB_HaId = adapter;
    m_aspi.sendCommand(&inquiry);
    if (managerId) {
        *managerId = std::string(reinterpret_cast<const char*>(inquiry.HA_ManagerId),
                                 strnlen(reinterpret_cast<const char*>(inquiry.HA_ManagerId), 16));
    }
    if (identifier) {
        *identifier =
            std::string(reinterpret_cast<const char*>(inquiry.HA_Identifier),
                        strnlen(reinterpret_cast<const char*>(inquiry.HA_Identifier), 16));
    }
    return inquiry.SRB_Status == drive::kSrbStatusCompleted ? inquiry.HA_Count : 0;
}

// Sends one command to the selected address and blocks until it completes, fails or times out.
// Results of the previous command are cleared first, so that a failure without a device does not
// show old sense data or text.
uint8_t TSCSIDevice::ExecSCSICommand(const drive::Cdb& command, uint8_t flags, uint8_t* buffer,
                                     uint32_t length, uint32_t timeoutMs)
{
    m_lastErrorText.clear();
    m_busy = false;
    m_lastSense.fill(0);
    if (!m_aspi || m_hostAdapter == kNoAddress) {
        m_lastStatus = kStatusNoDevice;
        return kStatusNoDevice;
    }
    SRB_ExecSCSICmd request{};
    request.SRB_Cmd = drive::kSrbCommandExecute;
    request.SRB_HaId = m_hostAdapter;
    request.SRB_Flags = flags;
    request.SRB_Target = m_target;
    request.SRB_Lun = m_lun;
    request.SRB_BufLen = length;
    request.SRB_BufPointer = buffer;
    request.SRB_SenseLen = drive::kSenseLength;
    request.SRB_CDBLen = command.length;
    request.SRB_PostProc = nullptr; // completion is polled on the status byte
    // The LUN goes into the command bytes as well as into the request block, so the caller's
    // command is left alone and a copy is sent.
    const drive::Cdb addressed = acdb::WithLun(command, m_lun);
    std::memcpy(request.CDBByte, addressed.bytes.data(), sizeof request.CDBByte);
    // Only reports a buffer that is not aligned to 4 bytes; the command is still sent. The answer
    // buffers in this class are aligned to 16 and do not trigger it.
    if (buffer != nullptr && reinterpret_cast<uintptr_t>(buffer) % 4 != 0) {
        DebugMessage(">>>++++ " + std::to_string(reinterpret_cast<uintptr_t>(buffer)), 0);
    }

    const uint32_t sent = m_aspi.sendCommand(&request);
    // The layer may set the status from another thread while this one polls it, so each access to
    // the byte has to be atomic.
    std::atomic_ref<uint8_t> status(request.SRB_Status);
    // A layer may return a final status without storing it in the block. That value is taken over
    // here, or the loop below would wait out the full time for a command that is already finished.
    if (sent != drive::kSrbStatusPending && status.load() == drive::kSrbStatusPending) {
        status.store(static_cast<uint8_t>(sent));
    }
    if (status.load() == drive::kSrbStatusPending) {
        // The wait is at least 10 seconds: a caller passing 5000 ms still gets 10000, while 60000
        // stays 60000. The steady clock keeps the limit independent of changes to the system time.
        const auto deadline =
            std::chrono::steady_clock::now() +
            std::chrono::milliseconds(std::max<uint32_t>(timeoutMs, kMinimumWaitMs));
        while (status.load(std::memory_order_acquire) == drive::kSrbStatusPending &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
        // Checked again because the command may have finished just as the time ran out. If it has
        // not, an abort is sent and the request is marked as an error with a command timeout,
        // whatever the abort returns, so the code below describes it like another failed command.
        if (status.load(std::memory_order_acquire) == drive::kSrbStatusPending) {
            SrbAbort abort{};
            abort.SRB_Cmd = kSrbCommandAbort;
            abort.SRB_HaId = m_hostAdapter;
            abort.SRB_ToAbort = &request;
            m_aspi.sendCommand(&abort);
            status.store(drive::kSrbStatusError);
            request.SRB_HaStat = drive::kAdapterCommandTimeout;
        }
    }
    const uint8_t result = status.load();
    m_lastStatus = result;
    std::memcpy(m_lastSense.data(), request.SenseArea, m_lastSense.size());
    const bool failed = result != drive::kSrbStatusPending && result != drive::kSrbStatusCompleted;
    if (failed) {
        const drive::SenseDescription description = drive::SenseText(request);
        m_lastErrorText = description.text;
        m_busy = description.busy;
    }
    if (!m_diagnosticLineUsed) {
        m_diagnosticLineUsed = true;
        if (failed && drive::DiagnosticLineDue(request)) {
            DebugMessage(drive::DiagnosticLine(request, m_commandNames, m_lastErrorText), 0);
        }
    }
    return result;
}

// Names the device at an address for the device list, trying the built-in layer, then sysfs, then
// the layer's disk information. The result is "?" when none of them knows it.
std::string TSCSIDevice::LetterOf(uint8_t adapter, uint8_t target, uint8_t lun)
{
    if (m_builtInEmulation) {
        const std::string letter = drive::BuiltInAspi().LetterAt(adapter, target, lun);
        return letter.empty() ? "?" : letter;
    }
    // Optical block devices whose SCSI host and target match (the LUN is not compared).
    std::error_code error;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/block", error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("sr", 0) == 0) {
            names.push_back(name);
        }
    }
    // Shorter names go first so that sr2 comes before sr10, which a plain text comparison would
    // reverse. Since the LUN is not compared, the order decides which name wins when several
    // match.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    for (const std::string& name : names) {
        int host = -1;
        int scsiTarget = -1;
        if (SysfsAddress(name, host, scsiTarget) && host == adapter && scsiTarget == target) {
            return name;
        }
    }
    SRB_GetDiskInfo info{};
    info.SRB_Cmd = drive::kSrbCommandGetDiskInfo;
    info.SRB_HaId = adapter;
    info.SRB_Target = target;
    info.SRB_Lun = lun;
    if (m_aspi && m_aspi.sendCommand(&info) == drive::kSrbStatusCompleted &&
        info.SRB_Status == drive::kSrbStatusCompleted) {
        // The drive number counts from 0 for A, so 3 gives "D".
        return std::string(1, static_cast<char>('A' + info.SRB_Int13HDriveInfo));
    }
    return "?";
}

// Probes each combination of adapter, target and LUN with an inquiry. Commands go to the address
// held in the members, so the scan overwrites it on every step and puts the selected one back at
// the end.
void TSCSIDevice::RefreshDeviceList()
{
    const uint8_t savedAdapter = m_hostAdapter;
    const uint8_t savedTarget = m_target;
    const uint8_t savedLun = m_lun;
    m_deviceList.clear();
    if (!m_aspi) {
        return;
    }
    if (DoDebug) {
        DebugMessage(">>> " + m_aspi.name, 1);
    }
    // With no adapter count known, seven are tried, which means 7 * 8 * 8 = 448 inquiries. One
    // known adapter takes 64.
    const uint8_t adapters = m_adapterCount == 0 ? 7 : m_adapterCount;
    alignas(16) std::array<uint8_t, 128> answer{};
    for (uint8_t adapter = 0; adapter < adapters; ++adapter) {
        std::string manager;
        std::string identifier;
        HostAdapterInquiry(adapter, &manager, &identifier);
        if (DoDebug) {
            DebugMessage(">>> " + manager + " (" + Trim(identifier) + ")", 1);
        }
        for (uint8_t target = 0; target < 8; ++target) {
            for (uint8_t lun = 0; lun < 8; ++lun) {
                m_hostAdapter = adapter;
                m_target = target;
                m_lun = lun;
                // The buffer is shared by all probes, so it is cleared to keep one device's text
                // out of the next line.
                answer.fill(0);
                if (!Command(acdb::Inquiry(), kFlagsIn, answer.data(), answer.size(),
                             timeout::kInquiry)) {
                    continue;
                }
                const uint8_t type = answer[0] & 0x1F;
                // Type 5 is a CD or DVD drive and type 4 a write-once device, which is listed with
                // a note. Other types are left out.
                if (type != 5 && type != 4) {
                    continue;
                }
                // SelectDevice reads the address back from fixed positions at the start of this
                // line, so the form "0:1:0," must not change on one side only. The 28 bytes from
                // offset 8 are vendor, product and revision.
                std::string line = std::to_string(adapter) + ":" + std::to_string(target) + ":" +
                                   std::to_string(lun) + "," + LetterOf(adapter, target, lun) +
                                   ": " + CleanText(answer.data() + 8, 28);
                if (type == 4) {
                    line += " (not supported)";
                }
                m_deviceList.push_back(line);
            }
        }
    }
    m_hostAdapter = savedAdapter;
    m_target = savedTarget;
    m_lun = savedLun;
}

void TSCSIDevice::ClearSelection()
{
    m_hostAdapter = kNoAddress;
    m_target = kNoAddress;
    m_lun = kNoAddress;
    m_deviceId.clear();
    m_deviceName.clear();
    m_deviceType = kNoDeviceType;
    m_quirks = {};
}

void TSCSIDevice::SelectDevice(const std::string& identifier)
{
    auto invalid = [&] {
        if (!identifier.empty()) {
            DebugMessage(kTextInvalidDevice, 0);
        }
        ClearSelection();
    };
    if (identifier.size() <= 4) {
        invalid();
        return;
    }
    auto digit = [&](size_t at) -> int {
        const char c = identifier[at];
        return (c >= '0' && c <= '9') ? c - '0' : -1;
    };
    int adapter = -1;
    int target = -1;
    int lun = -1;
    if (identifier[1] == ':') {
        adapter = digit(0);
        target = digit(2);
        lun = digit(4);
    } else if (identifier[2] == ':' && identifier.size() > 5) {
        adapter = (digit(0) < 0 || digit(1) < 0) ? -1 : digit(0) * 10 + digit(1);
        target = digit(3);
        lun = digit(5);
    }
    if (adapter < 0 || target < 0 || lun < 0) {
        invalid();
        return;
    }
    m_deviceId = identifier;
    m_hostAdapter = static_cast<uint8_t>(adapter);
    m_target = static_cast<uint8_t>(target);
    m_lun = static_cast<uint8_t>(lun);
    SettleDrive();
    ReadDeviceCapabilities();
    alignas(16) std::array<uint8_t, 128> answer{};
    if (!Command(acdb::Inquiry(), kFlagsIn, answer.data(), answer.size(), timeout::kInquiry)) {
        m_deviceName = m_lastErrorText;
        invalid();
        return;
    }
    m_deviceType = answer[0] & 0x1F;
    const std::string vendor = CleanText(answer.data() + 8, 8);
    const std::string product = CleanText(answer.data() + 16, 16);
    const std::string revision = CleanText(answer.data() + 32, 4);
    m_deviceName = Trim(vendor) + " " + Trim(product) + " " + Trim(revision);
    if (m_deviceType != 5 && m_deviceType != 4) {
        invalid();
        return;
    }
    m_quirks = QuirksFor(vendor, product);
    if (m_quirks.assumeUnderrunProtection) {
        m_capabilities |= capability::kUnderrunFree;
    }
    if (OnDeviceChange) {
        OnDeviceChange();
    }
}

void TSCSIDevice::SettleDrive()
{
    const auto deadline = std::chrono::steady_clock::now() + kSettlePeriod;
    int attentions = 0;
    while (!TestUnitReady()) {
        const uint8_t key = m_lastSense[2] & 0x0F;
        // The command that receives an attention uses it up: ask again at once.
        if (key == kSenseKeyUnitAttention && ++attentions <= kSettleAttentions) {
            continue;
        }
        const bool transient = m_busy || (key == kSenseKeyNotReady && LastAsc() == kAscNotReady);
        if (!transient || std::chrono::steady_clock::now() >= deadline) {
            return; // no disc, no drive, or a drive that stays busy: the job's commands say so
        }
        std::this_thread::sleep_for(kSettleStep);
    }
}

// Gathers abilities from the default values of mode page 2Ah, from three features and from page
// 30h, then the speeds from a second read of page 2Ah. The result is false when that last read
// fails, though flags found until then are kept.
bool TSCSIDevice::ReadDeviceCapabilities()
{
    m_capabilities = 0;
    m_maxWriteSpeed = 0;
    m_maxReadSpeed = 0;
    m_currentWriteSpeed = 0;
    alignas(16) std::array<uint8_t, 256> answer{};
    if (ModeSense10(0x2A, true, answer.data(), 255)) {
        const uint8_t* page = answer.data() + PageOffset(answer.data(), 0x2A, true);
        const struct
        {
            int byte;
            int bit;
            uint32_t value;
        } bits[] = {
            {2, 0, capability::kReadCdR},        {2, 1, capability::kReadCdRw},
            {2, 2, capability::kReadMode2Form2}, {2, 3, capability::kReadDvdRom},
            {2, 4, capability::kReadDvdR},       {2, 5, capability::kReadDvdRam},
            {3, 0, capability::kWriteCdR},       {3, 1, capability::kWriteCdRw},
            {3, 2, capability::kTestWrite},      {3, 4, capability::kWriteDvdR},
            {3, 5, capability::kWriteDvdRam},    {4, 7, capability::kUnderrunFree},
        };
        for (const auto& b : bits) {
            if (page[b.byte] & (1 << b.bit)) {
                m_capabilities |= b.value;
            }
        }
        const bool dvdRam = (m_capabilities & capability::kWriteDvdRam) != 0;
        m_maxWriteSpeed = Be16(page + 18);
        m_maxReadSpeed = Be16(page + 8);
        // A drive that writes DVD-RAM but reports no speed gets 1, so that its speed does not read
        // as none at all.
        if (m_maxWriteSpeed == 0 && dvdRam) {
            m_maxWriteSpeed = 1;
        }
        if (m_maxReadSpeed == 0 && dvdRam) {
            m_maxReadSpeed = 1;
        }
        const struct
        {
            uint16_t feature;
            uint32_t returned;
            uint32_t current;
        } features[] = {{0x002A, 0x00000280, 0x00050280},
                        {0x003B, 0x00000100, 0x00020100},
                        {0x002F, 0x00000030, 0x00006030}};
        for (const auto& f : features) {
            alignas(16) std::array<uint8_t, 114> configuration{};
            // The first 8 bytes are the header, so the feature code is at 8. It is compared
            // because an answer can succeed without describing the feature that was asked for.
            if (GetConfiguration(f.feature, configuration.data(), configuration.size()) &&
                Be16(configuration.data() + 8) == f.feature) {
                m_capabilities |= configuration[12] == 1 ? f.current : f.returned;
            }
        }
    }
    alignas(16) std::array<uint8_t, 128> page30{};
    // Only the presence of the page counts, and it is looked for at the same three offsets that
    // PageOffset knows.
    if (ModeSense10(0x30, false, page30.data(), page30.size()) &&
        (page30[16] == 0x30 || page30[8] == 0x30 || page30[7] == 0x30)) {
        m_capabilities |= capability::kUnderrunFree;
    }
    // The buffer still holds the default values from the first read, which must not be mistaken
    // for the current ones.
    answer.fill(0);
    if (!ModeSense10(0x2A, false, answer.data(), 128)) {
        return false;
    }
    const uint8_t* page = answer.data() + PageOffset(answer.data(), 0x2A, true);
    uint16_t maximumWrite = Be16(page + 18);
    const uint16_t maximumRead = Be16(page + 8);
    // MMC-5 keeps the selected write speed in bytes 28-29; older drives in bytes 20-21.
    uint16_t currentWrite = Be16(page + 28) != 0 ? Be16(page + 28) : Be16(page + 20);
    if (currentWrite == 0) {
        currentWrite = kFallbackWriteSpeed;
    }
    if (maximumWrite == 0) {
        maximumWrite = kFallbackWriteSpeed;
    }
    m_currentWriteSpeed = currentWrite;
    // The larger value of the two reads wins: 7056 from the defaults stays even if the current
    // page says 5540.
    m_maxWriteSpeed = std::max(m_maxWriteSpeed, maximumWrite);
    m_maxReadSpeed = std::max(m_maxReadSpeed, maximumRead);
    return true;
}

uint8_t TSCSIDevice::GetDiscType()
{
    uint8_t type = dtUnknown;
    uint16_t profile = 0;
    alignas(16) std::array<uint8_t, 114> configuration{};
    if (GetConfiguration(0x0000, configuration.data(), configuration.size())) {
        profile = Be16(configuration.data() + 6);
        switch (profile) {
        case 0x0008:
            type = 1;
            break;
        case 0x0009:
            type = 2;
            break;
        case 0x000A:
            type = 3;
            break;
        case 0x0010:
            type = 4;
            break;
        case 0x0011:
            type = 5;
            break;
        case 0x0012:
            type = 6;
            break;
        case 0x0013:
            type = 8;
            break;
        case 0x0014:
            type = 9;
            break;
        case 0x001A:
            type = 10;
            break;
        case 0x001B:
            type = 11;
            break;
        case 0x002B:
            type = 12;
            break;
        case 0x0020:
            type = 13;
            break;
        case 0x0021:
            type = 14;
            break;
        case 0x0022:
            type = 15;
            break;
        default:
            type = dtUnknown;
            break; // Blu-ray, HD DVD and the rest
        }
    }
    // A drive that names its medium's profile has said what it holds: a Blu-ray or HD DVD disc
    // stays unknown here rather than being taken for a CD by the answers below.
    if (type == dtUnknown && profile != 0) {
        return type;
    }
    if (type == dtUnknown) {
        alignas(16) std::array<uint8_t, 26> atip{};
        if (Command(acdb::ReadToc(4, 0, atip.size(), true, 0), kFlagsIn, atip.data(), atip.size(),
                    timeout::kReadToc)) {
            type = !(atip[6] & 0x80) ? dtCdRom : ((atip[6] & 0x40) ? dtCdRw : dtCdR);
        }
    }
    if (type == dtUnknown && ReadDiscInfo()) {
        type = (m_discInfo[2] & 0x10) ? dtCdRw : dtCdR;
    }
    if (type == dtUnknown && TestUnitReady(5000)) {
        type = dtCdRom;
    }
    return type;
}

// Keeps the answer in m_discInfo for its callers. A failed command leaves the earlier content in
// place, so m_discInfo may be read only after a true result.
bool TSCSIDevice::ReadDiscInfo()
{
    alignas(16) std::array<uint8_t, 56> answer{};
    if (!Command(acdb::ReadDiscInformation(), kFlagsIn, answer.data(), answer.size(),
                 timeout::kReadDiscInformation)) {
        return false;
    }
    m_discInfo = answer;
    return true;
}

bool TSCSIDevice::IsDiscErasable()
{
    if (ReadDiscInfo()) {
        // Bit 4 of byte 2 is the erasable flag; GetDiscType uses the same bit to tell CD-RW from
        // CD-R.
        return (m_discInfo[2] & 0x10) != 0;
    }
    const uint8_t type = GetDiscType();
    // Without disc information the type decides: DVD-RAM, the two DVD-RW modes and DVD+RW.
    return type == 6 || type == 8 || type == 9 || type == 10;
}

// The timeout is the caller's, but ExecSCSICommand does not wait less than 10 seconds for a
// command that stays pending.
bool TSCSIDevice::TestUnitReady(uint32_t timeoutMs)
{
    return Command(cdb::TestUnitReady(), kFlagsNone, nullptr, 0, timeoutMs);
}

bool TSCSIDevice::RezeroUnit()
{
    return Command(cdb::RezeroUnit(), kFlagsNone, nullptr, 0, timeout::kRezeroUnit);
}

bool TSCSIDevice::LoadMedium()
{
    return Command(acdb::LoadMedium(), kFlagsNone, nullptr, 0, timeout::kLoadEject);
}

bool TSCSIDevice::AllowMediumRemoval()
{
    return Command(acdb::PreventAllowRemoval(false), kFlagsNone, nullptr, 0,
                   timeout::kPreventAllow);
}

bool TSCSIDevice::SetCdSpeed(uint16_t readSpeed, uint16_t writeSpeed)
{
    return Command(acdb::SetCdSpeed(readSpeed, writeSpeed), kFlagsNone, nullptr, 0,
                   timeout::kSetCdSpeed);
}

bool TSCSIDevice::ModeSense10(uint8_t page, bool defaults, uint8_t* buffer, uint16_t length)
{
    return Command(cdb::ModeSense10(length, defaults, page), kFlagsIn, buffer, length,
                   timeout::kModeSense10);
}

bool TSCSIDevice::ModeSelect10(const uint8_t* data, uint16_t length)
{
    // The request has a single non-const buffer pointer for both directions, which is why the
    // const is cast away here and in the other sending methods. The flags mark the data as going
    // to the drive.
    return Command(acdb::ModeSelect10(static_cast<uint8_t>(length)), kFlagsOut,
                   const_cast<uint8_t*>(data), length, timeout::kModeSelect10);
}

bool TSCSIDevice::ReadTrackInformation(uint8_t track, uint8_t* buffer, uint8_t length)
{
    drive::Cdb command = acdb::ReadTrackInformation(track);
    // Sets the allocation length in the command to the size of the caller's buffer, so the drive
    // is not asked for more than fits.
    command.bytes[8] = length;
    return Command(command, kFlagsIn, buffer, length, timeout::kReadTrackInformation);
}

bool TSCSIDevice::SendCueSheet(const uint8_t* sheet, uint32_t length)
{
    return Command(cdb::SendCueSheet(length), kFlagsOut, const_cast<uint8_t*>(sheet), length,
                   timeout::kSendCueSheet);
}

// The address is signed because the lead-in area before sector 0 has negative addresses. The cast
// keeps the bit pattern, so -150 is sent as FFFFFF6A.
bool TSCSIDevice::Write10(int32_t lba, uint16_t blocks, const uint8_t* data, uint32_t length)
{
    return Command(cdb::Write10(static_cast<uint32_t>(lba), blocks), kFlagsOut,
                   const_cast<uint8_t*>(data), length, timeout::kWrite10);
}

// Both results are written only on success; after a failure the caller's variables keep their old
// values.
bool TSCSIDevice::ReadBufferCapacity(uint32_t& bufferSize, uint32_t& freeSize)
{
    alignas(16) std::array<uint8_t, 32> answer{};
    if (!Command(cdb::ReadBufferCapacity(), kFlagsIn, answer.data(), answer.size(),
                 timeout::kReadBufferCapacity)) {
        return false;
    }
    bufferSize = Be32(answer.data() + 4);
    freeSize = Be32(answer.data() + 8);
    // All bits set is not a real size, so the buffer is then reported as entirely free.
    if (freeSize == 0xFFFFFFFF) {
        freeSize = bufferSize;
    }
    return true;
}

bool TSCSIDevice::SendOpcInformation()
{
    return Command(cdb::SendOpcInformation(), kFlagsNone, nullptr, 0, timeout::kSendOpcInformation);
}

// The caller chooses the timeout because flushing can take long when the drive answers only after
// the last block is written. With immediate set it answers at once and goes on in the background.
bool TSCSIDevice::SynchronizeCache(bool immediate, uint32_t timeoutMs)
{
    return Command(cdb::SynchronizeCache(immediate), kFlagsNone, nullptr, 0, timeoutMs);
}

bool TSCSIDevice::CloseSession(bool immediate)
{
    return Command(acdb::CloseTrackSession(acdb::CloseKind::Session, immediate, 0), kFlagsNone,
                   nullptr, 0, timeout::kCloseTrackSession);
}

bool TSCSIDevice::CloseTrack(bool immediate)
{
    return Command(acdb::CloseTrackSession(acdb::CloseKind::Track, immediate, 0xFF), kFlagsNone,
                   nullptr, 0, timeout::kCloseTrackSession);
}

bool TSCSIDevice::CloseTrackSession(uint8_t function, uint16_t number, bool immediate)
{
    return Command(cdb::CloseTrackSessionRaw(immediate, function, 0, uint8_t(number >> 8),
                                             uint8_t(number & 0xFF)),
                   kFlagsNone, nullptr, 0, timeout::kCloseTrackSession);
}

bool TSCSIDevice::RequestSense(uint8_t* buffer, uint8_t length)
{
    drive::Cdb command = acdb::RequestSense();
    command.bytes[4] = length;
    return Command(command, kFlagsIn, buffer, length, timeout::kRequestSense);
}

bool TSCSIDevice::ReadAtip(uint8_t* buffer, uint8_t length)
{
    return Command(acdb::ReadToc(4, 0, length, true, 0), kFlagsIn, buffer, length,
                   timeout::kReadToc);
}

bool TSCSIDevice::GetConfiguration(uint16_t feature, uint8_t* buffer, uint8_t length)
{
    drive::Cdb command = acdb::GetConfiguration(static_cast<uint8_t>(feature), length);
    // The command builder takes only the low byte of the feature number, so the high byte is added
    // here: 0x012A is sent as 01 and 2A.
    command.bytes[2] = static_cast<uint8_t>(feature >> 8);
    return Command(command, kFlagsIn, buffer, length, timeout::kGetConfiguration);
}

} // namespace quillmere::audio
