// The device object's transport half: enumeration into the drive table, drive selection,
// command execution and the command log.

#include "drive/ScsiDevice.h"

#include "common/ByteReader.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace quillmere::drive {

namespace {

// Finds the optical drives, sends SCSI commands to the selected one and logs them.
// InitializeDevice clears the state and then fills the drive table by a pass-through scan or, if
// ASPI was asked for or that scan yields no row, by probing ASPI addresses. SelectDrive copies one
// row into the Current fields, and ExecSCSICommand stamps those onto each block before handing it
// to the active transport. So a command needs a scan first and a selection second; without them it
// is refused with an error status.
constexpr int kLastRow = int(kMaxDrives) - 1;
// 64 bytes reach past the revision field, which ends at byte 35, and past byte 47, where the text
// cleaning stops.
constexpr uint8_t kInquiryAllocation = 0x40;

// Bytes 8-47 of an INQUIRY answer with every control character turned into a blank.
void CleanInquiryText(uint8_t* answer)
{
    // The caller must supply at least 48 bytes. NULs are turned into blanks too, so text cleaned
    // here keeps its full field width in Field.
    for (int i = 8; i < 48; ++i) {
        if (answer[i] < 0x20)
            answer[i] = ' ';
    }
}

std::string Field(const uint8_t* bytes, size_t width)
{
    // The bytes need no terminator, because the width bounds the copy.
    std::string text(reinterpret_cast<const char*>(bytes), width);
    // This matters for answers that were not cleaned first, as in SelectDrive: "ABC" followed by
    // five NULs becomes a three-character string. Trailing blanks are kept.
    const size_t nul = text.find('\0');
    if (nul != std::string::npos)
        text.resize(nul);
    return text;
}

// Standard INQUIRY layout: vendor in bytes 8-15, product in 16-31, revision in 32-35.
void FillInquiryFields(TDriveEntry& row, const uint8_t* answer)
{
    row.Vendor = Field(answer + 8, 8);
    row.Product = Field(answer + 16, 16);
    row.Revision = Field(answer + 32, 4);
}

// Builds an INQUIRY for the scans without an address: host adapter, target and LUN stay 0 unless
// the caller sets them afterwards, as AspiScan does.
void PrepareInquiry(SRB_ExecSCSICmd& request, uint8_t* buffer)
{
    std::memset(&request, 0, sizeof request);
    // The buffer must hold at least 96 bytes, more than the 64 requested. Clearing it keeps the
    // previous drive's answer from being taken for this one's: byte 0 becomes 0, which
    // IsCdDvdInquiry rejects.
    std::memset(buffer, 0, 96);
    const Cdb inquiry = cdb::Inquiry(kInquiryAllocation);
    request.SRB_Cmd = kSrbCommandExecute;
    request.SRB_Flags = kSrbFlagEventNotify | kSrbFlagDataIn;
    request.SRB_BufLen = kInquiryAllocation;
    request.SRB_BufPointer = buffer;
    request.SRB_SenseLen = kSenseLength;
    request.SRB_CDBLen = inquiry.length;
    std::copy_n(inquiry.bytes.begin(), inquiry.length, request.CDBByte);
}

bool IsCdDvdInquiry(const uint8_t* answer)
{
    // Comparing the whole byte tests the qualifier in the top three bits as well: 05h passes,
    // while 25h, type 5 with qualifier 1, does not.
    return answer[0] == kPeripheralCdDvd; // qualifier 0 (connected), type 5
}

} // namespace

std::string FormatDriveDescription(const TDriveEntry& entry)
{
    // Twice the final capacity, so overlong text is first bounded by snprintf and then cut to 127
    // characters below.
    char text[kDescriptionCapacity * 2];
    std::snprintf(text, sizeof text, "%d:%d:%d,%s: %s %s %s ", entry.HostAdapter, entry.Target,
                  entry.Lun, entry.Letter.c_str(), entry.Vendor.c_str(), entry.Product.c_str(),
                  entry.Revision.c_str());
    std::string description = text;
    if (description.size() > kDescriptionCapacity - 1)
        description.resize(kDescriptionCapacity - 1);
    return description;
}

// The transport takes the platform from m_backends, not from the parameter, which has already been
// moved from. This relies on m_backends being declared before m_passThrough in the class.
TSCSIDevice::TSCSIDevice(DriveBackends backends)
    : m_backends(std::move(backends)), m_passThrough(m_backends.platform)
{
    ResetState();
}

TSCSIDevice::~TSCSIDevice()
{
    CloseDevice();
}

// Puts the object back to its unscanned state. The command log is not touched here; CloseDevice
// handles that, which is why InitializeDevice calls both.
void TSCSIDevice::ResetState()
{
    m_passThrough.CloseHandle();
    m_aspi.reset();
    DataBuffer.fill(0);
    for (auto& name : CommandNames)
        name.clear();
    Drives.fill(TDriveEntry{});
    DriveCount = 0;
    CurrentLetter = "?";
    CurrentIndex = -1;
    CurrentHostAdapter = CurrentTarget = CurrentLun = CurrentDeviceType = kNoAddress;
    Initialized = PassThroughMode = UseASPI = CloseAfterCommand = false;
    Vendor.clear();
    Product.clear();
    LastSense.fill(0);
    LastErrorCode = 0;
    Busy = WriteAddressQuirk = TestWrite = BurnProof = FinalizeDisc = false;
    DiscInfo = {};
    TrackInfo = {};
    ConfigBuffer.fill(0);
    CurrentProfile = 0;
    BufferSize = BufferFree = 0;
    WriteParamsPage.fill(0);
    RememberedReadSpeed = RememberedWriteSpeed = 0;
    ReadRate = {};
    WriteRate = {};
    CurrentReadRate = CurrentWriteRate = 0;
    CapPage.fill(0);
    CapBufferSizeKB = DefaultMaxReadSpeed = DefaultMaxWriteSpeed = 0;
    MaxReadSpeed = CurrentReadSpeed = MaxWriteSpeed = CurrentWriteSpeed = 0;
    m_scanProblems.clear();
    m_flags.fill(false);
    m_ring.Reset(MillisecondsPerPerformanceTick());
}

// Can be called again to rescan; table, selection and ASPI layer are then rebuilt from nothing. A
// true result means a transport is ready, not that a drive exists, since the ASPI scan may succeed
// with an empty table.
bool TSCSIDevice::InitializeDevice(bool useASPI, const std::string& aspiLibraryPath,
                                   const std::string& commandLogPath)
{
    // These two settings are carried across the reset; other options, such as TestWrite and
    // CloseAfterCommand, go back to false.
    const bool burnProof = BurnProof;
    const bool finalizeDisc = FinalizeDisc;
    CloseDevice();
    ResetState();
    BurnProof = burnProof;
    FinalizeDisc = finalizeDisc;
    // Opened before the scans so that their messages are recorded. A log that can't be opened does
    // not stop initialization, because Log does nothing without a file.
    if (!commandLogPath.empty())
        OpenCommandLog(commandLogPath);
    FillCommandNames(CommandNames);
    // Records what was requested, not what runs: after a fallback to ASPI it is still false.
    // PassThroughMode tells which transport carries the commands.
    UseASPI = useASPI;
    if (!useASPI && PassThroughScan()) {
        Initialized = true;
        PassThroughMode = true;
        return true;
    }
    DriveCount = 0;
    return AspiScan(aspiLibraryPath);
}

// Fills the table from both ends: drives with a known address from row 0 upwards, the others from
// the last row downwards, until RenumberUnaddressedRows joins them. Returns false if no drive
// could be opened.
bool TSCSIDevice::PassThroughScan()
{
    PassThroughPlatform& platform = m_passThrough.Platform();
    int endRow = kLastRow;
    int found = 0;
    for (const std::string& name : platform.ListOpticalDrives()) {
        // Counts opened drives from both ends together, so the two runs of rows can't meet and
        // overwrite each other.
        if (found == int(kMaxDrives))
            break;
        int osError = 0;
        int handle = platform.Open(name, true, osError);
        if (handle < 0) {
            Log("System Error Code: " + std::to_string(osError) + "\r\n");
            // Read-only is the second choice. If it fails too, its error is the one reported in
            // the scan problems, not that of the read-write attempt.
            handle = platform.Open(name, false, osError);
        }
        if (handle < 0) {
            Log("System Error Code: " + std::to_string(osError) + "\r\n");
            Log(")\r\n");
            m_scanProblems.push_back({name, osError, OsErrorText(osError, name)});
            continue;
        }
        ScsiAddress address;
        int addressError = 0;
        TDriveEntry* row;
        if (platform.GetAddress(handle, address, addressError)) {
            row = &Drives[DriveCount++];
            row->HostAdapter = address.host;
            row->Target = address.target;
            row->Lun = address.lun;
        } else {
            // With 26 rows, the first drive without an address takes row 25 and the second row 24.
            // DriveCount does not include them yet.
            row = &Drives[endRow--];
            row->HostAdapter = row->Target = row->Lun = 0;
        }
        row->Letter = name;
        row->DeviceType = kPeripheralCdDvd;
        ++found;

        // ExecPassThrough names its device from CurrentLetter, so this must be set before the
        // INQUIRY although no drive is selected.
        CurrentLetter = name;
        m_passThrough.SetDevice(name);
        m_passThrough.Adopt(handle);
        SRB_ExecSCSICmd request;
        PrepareInquiry(request, DataBuffer.data());
        // ExecSCSICommand can't be used here: it refuses commands until Initialized is set and a
        // drive address is selected.
        const uint8_t status = ExecPassThrough(request);
        Log(name + ": " + std::to_string(kPeripheralCdDvd) + " - ( ");
        if (status == kSrbStatusCompleted && IsCdDvdInquiry(DataBuffer.data())) {
            CleanInquiryText(DataBuffer.data());
            FillInquiryFields(*row, DataBuffer.data());
        } else {
            // The drive stays in the table even when its INQUIRY fails; its description then has
            // the address and device name but blank text fields.
            row->Vendor.clear();
            row->Product.clear();
            row->Revision.clear();
        }
        row->Description = FormatDriveDescription(*row);
        Log(row->Description);
        // The handle was adopted by the transport, so it is released there, before the next
        // drive's handle is adopted.
        m_passThrough.CloseHandle();
        Log(")\r\n");
    }
    CurrentLetter = "?";
    if (found == 0)
        return false;
    RenumberUnaddressedRows(endRow);
    return true;
}

void TSCSIDevice::RenumberUnaddressedRows(int endRow)
{
    // Rows used at the end of the table: with endRow 23, rows 25 and 24 are filled and the count
    // is 2.
    const int count = kLastRow - endRow;
    if (count <= 0)
        return;
    // Made-up adapter numbers start above the highest real one, and at 1 at the least. With real
    // adapters 0 and 2, two moved drives become 3 and 4, so their addresses differ from those of
    // the addressed rows.
    int next = 1;
    for (int i = 0; i < DriveCount; ++i)
        next = std::max(next, Drives[i].HostAdapter + 1);
    // The unaddressed rows were filled from the last row downwards in device order; they move
    // behind the addressed rows in that order. Taken out first, so that no row is overwritten
    // before it moved even when the table is full.
    std::vector<TDriveEntry> moved;
    for (int row = kLastRow; row > endRow; --row)
        moved.push_back(Drives[row]);
    for (size_t row = DriveCount; row < kMaxDrives; ++row)
        Drives[row] = TDriveEntry{};
    for (auto& entry : moved) {
        entry.HostAdapter = uint8_t(next++);
        // The description contains the adapter number, so it has to be rebuilt after renumbering.
        entry.Description = FormatDriveDescription(entry);
        Drives[DriveCount++] = std::move(entry);
    }
}

// Sends a block of whichever ASPI type the caller built and waits for it. Without a loaded layer
// it returns an error status and leaves the block untouched.
uint8_t TSCSIDevice::SendAspi(void* block)
{
    return m_aspi ? SendAndWait(m_aspi->Interface(), block, kPassThroughTimeoutSeconds)
                  : kSrbStatusError;
}

// Returns false only when no usable layer could be opened, with the reason added to the scan
// problems. Those of an earlier pass-through scan are kept beside it.
bool TSCSIDevice::AspiScan(const std::string& libraryPath)
{
    const std::string path = libraryPath.empty() ? DefaultAspiLibraryPath() : libraryPath;
    if (!m_backends.openAspi) {
        m_scanProblems.push_back({path, 0, "no ASPI library can be loaded by this program"});
        return false;
    }
    auto opened = m_backends.openAspi(path);
    if (!opened) {
        m_scanProblems.push_back({path, 0, opened.GetError().message});
        return false;
    }
    if (opened->getSupportInfo() == 0) {
        m_scanProblems.push_back({path, 0, "the ASPI layer " + path + " reports no support"});
        return false;
    }
    Initialized = true;
    // Has to come before the first SendAspi, which fails while m_aspi is empty.
    m_aspi = std::make_unique<AspiTransport>(std::move(opened.Value()));

    SRB_HAInquiry adapterInquiry{};
    adapterInquiry.SRB_Cmd = kSrbCommandHostAdapterInquiry;
    SendAspi(&adapterInquiry);
    // The status of the inquiry is not looked at: a count still at 0 means no answer, and adapters
    // 0 to 6 are probed instead.
    const int adapters = adapterInquiry.HA_Count ? adapterInquiry.HA_Count : 7;

    for (int adapter = 0; adapter < adapters; ++adapter) {
        for (int target = 0; target < 8; ++target) {
            // Once the table is full, the remaining addresses are passed over without sending a
            // command.
            for (int lun = 0; lun < 7 && DriveCount < kMaxDrives; ++lun) {
                SRB_ExecSCSICmd request;
                PrepareInquiry(request, DataBuffer.data());
                request.SRB_HaId = uint8_t(adapter);
                request.SRB_Target = uint8_t(target);
                request.SRB_Lun = uint8_t(lun);
                if (SendAspi(&request) != kSrbStatusCompleted || !IsCdDvdInquiry(DataBuffer.data()))
                    continue;
                CleanInquiryText(DataBuffer.data());
                TDriveEntry& row = Drives[DriveCount];
                row = TDriveEntry{};
                row.HostAdapter = uint8_t(adapter);
                row.Target = uint8_t(target);
                row.Lun = uint8_t(lun);
                row.DeviceType = kPeripheralCdDvd;
                FillInquiryFields(row, DataBuffer.data());
                // First choice is the system's device name for the same address; a drive letter
                // from the ASPI layer replaces it below.
                const std::string letter = FindDriveLetter(row.HostAdapter, row.Target, row.Lun);
                row.Letter = letter.empty() ? "?" : letter;

                SRB_GetDiskInfo diskInfo{};
                diskInfo.SRB_Cmd = kSrbCommandGetDiskInfo;
                diskInfo.SRB_HaId = row.HostAdapter;
                diskInfo.SRB_Target = row.Target;
                diskInfo.SRB_Lun = row.Lun;
                // Index 0 gives "A" and 3 gives "D"; 26 and above is no letter, and the name found
                // before stays.
                if (SendAspi(&diskInfo) == kSrbStatusCompleted && diskInfo.SRB_Int13HDriveInfo < 26)
                    row.Letter = std::string(1, char('A' + diskInfo.SRB_Int13HDriveInfo));
                row.Description = FormatDriveDescription(row);
                ++DriveCount;
            }
        }
    }
    return true;
}

// Maps an ASPI address to a device name by opening each optical drive in turn and comparing
// addresses. It uses handles of its own, closed at once, and leaves the transport's handle alone.
// Drives that can't be opened or have no address are skipped.
std::string TSCSIDevice::FindDriveLetter(uint8_t hostAdapter, uint8_t target, uint8_t lun)
{
    PassThroughPlatform& platform = m_passThrough.Platform();
    for (const std::string& name : platform.ListOpticalDrives()) {
        int osError = 0;
        const int handle = OpenDrive(platform, name, osError);
        if (handle < 0)
            continue;
        ScsiAddress address;
        const bool known = platform.GetAddress(handle, address, osError);
        platform.Close(handle);
        if (known && address.host == hostAdapter && address.target == target && address.lun == lun)
            return name;
    }
    return "";
}

// The pointer refers to text inside the table, so it must not be kept across another
// InitializeDevice. An index out of range gives null.
const char* TSCSIDevice::GetDriveDescription(int index) const
{
    if (index < 0 || index >= DriveCount)
        return nullptr;
    return Drives[index].Description.c_str();
}

bool TSCSIDevice::SelectDrive(int index)
{
    // Cleared before the index is checked: after a bad index ExecSCSICommand refuses commands
    // instead of sending them to the drive selected before.
    CurrentHostAdapter = CurrentTarget = CurrentLun = CurrentDeviceType = kNoAddress;
    CurrentLetter = "?";
    ReadRate.Clear();
    WriteRate.Clear();
    if (index < 0 || index >= DriveCount)
        return false;
    const TDriveEntry& row = Drives[index];
    CurrentIndex = index;
    CurrentHostAdapter = row.HostAdapter;
    CurrentTarget = row.Target;
    CurrentLun = row.Lun;
    CurrentLetter = row.Letter;
    CurrentDeviceType = row.DeviceType;
    // An open handle would belong to the previously selected drive.
    m_passThrough.CloseHandle();

    std::array<uint8_t, 256> answer{};
    // A failed INQUIRY returns false, yet the new row stays selected and its capabilities are
    // still read, so later commands go to this drive.
    if (!Completed(Run(cdb::Inquiry(kInquiryAllocation), kSrbFlagEventNotify | kSrbFlagDataIn,
                       answer.data(), kInquiryAllocation))) {
        ReadCapabilities();
        return false;
    }
    Vendor = Field(answer.data() + 8, 8);
    Product = Field(answer.data() + 16, 16);
    ReadCapabilities();
    return true;
}

// If no row matches, the current selection is kept. If several do, for instance with the letter
// "?", each is selected in turn and the last one remains, its result being returned.
bool TSCSIDevice::SelectDriveByLetter(const std::string& letter)
{
    if (DriveCount == 0 || letter.empty())
        return false;
    bool result = false;
    for (int i = 0; i < DriveCount; ++i) {
        if (Drives[i].Letter == letter)
            result = SelectDrive(i);
    }
    return result;
}

// Common path of commands to the selected drive. The caller fills in CDB, flags and buffer;
// address, sense length and command code are overwritten here. A refused request is neither logged
// nor reflected in LastSense or Busy.
uint8_t TSCSIDevice::ExecSCSICommand(SRB_ExecSCSICmd& request)
{
    if (!Initialized || CurrentHostAdapter == kNoAddress || CurrentTarget == kNoAddress ||
        (!PassThroughMode && !m_aspi)) {
        request.SRB_Status = kSrbStatusError;
        return request.SRB_Status;
    }
    request.SRB_HaId = CurrentHostAdapter;
    request.SRB_Target = CurrentTarget;
    request.SRB_Lun = CurrentLun;
    request.SRB_SenseLen = kSenseLength;
    request.SRB_Cmd = kSrbCommandExecute;
    request.SRB_PostProc = nullptr; // completion is polled on the status byte
    // Bytes 2-5 of WRITE(10) hold the block address, high byte first, so this clears its upper 16
    // bits; addresses below 10000h go out unchanged. The caller's block is modified.
    if (WriteAddressQuirk && request.CDBByte[0] == op::kWrite10) {
        request.CDBByte[2] = 0;
        request.CDBByte[3] = 0;
    }
    const uint8_t status = PassThroughMode ? ExecPassThrough(request) : m_aspi->Execute(request);
    // Logged after execution, so the line shows the final status, the sense bytes and any data the
    // drive returned.
    if (m_commandLog)
        WriteCommandLogLine(request);
    // Needs both a failed block and SCSI status 08h; the next command that gets this far sets it
    // anew.
    Busy = status != kSrbStatusPending && status != kSrbStatusCompleted &&
           request.SRB_TargStat == 0x08;
    std::copy_n(request.SenseArea, LastSense.size(), LastSense.begin());
    // Additional sense code in the high byte, qualifier in the low one: 3Ah and 01h give 3A01h. A
    // later command without sense does not clear the code; TakeLastErrorCode does.
    if (request.SenseArea[12] != 0)
        LastErrorCode = uint16_t(request.SenseArea[12] << 8 | request.SenseArea[13]);
    return request.SRB_Status;
}

// Runs a block through the operating system without the checks, logging and sense bookkeeping of
// ExecSCSICommand. Device name and close option are passed on every time, so changes to those
// public fields take effect with the next command.
uint8_t TSCSIDevice::ExecPassThrough(SRB_ExecSCSICmd& request)
{
    m_passThrough.SetDevice(CurrentLetter);
    m_passThrough.SetCloseAfterCommand(CloseAfterCommand);
    return m_passThrough.Execute(request);
}

int TSCSIDevice::LastOSError() const
{
    return m_passThrough.LastOSError();
}

std::string TSCSIDevice::TransportErrorText() const
{
    if (!PassThroughMode || m_passThrough.LastOSError() == 0)
        return "";
    return OsErrorText(m_passThrough.LastOSError(), CurrentLetter);
}

std::string TSCSIDevice::BackendName() const
{
    if (!Initialized)
        return "none";
    if (PassThroughMode)
        return "SG_IO";
    return m_aspi ? m_aspi->Interface().name : "none";
}

// Reading clears the code, so an error is handed out once and a second call returns 0 until
// another command fails with sense.
uint16_t TSCSIDevice::TakeLastErrorCode()
{
    const uint16_t code = LastErrorCode;
    LastErrorCode = 0;
    return code;
}

// Releases the log file and the device handle, but keeps the drive table, the selection and the
// loaded ASPI layer.
void TSCSIDevice::CloseDevice()
{
    CloseCommandLog();
    m_passThrough.CloseHandle();
}

bool TSCSIDevice::OpenCommandLog(const std::string& path)
{
    CloseCommandLog();
    // Binary mode writes the explicit CR LF line ends as they are; an existing log is overwritten.
    m_commandLog.reset(std::fopen(path.c_str(), "wb"));
    if (!m_commandLog)
        return false;
    Log("GetVrexBVersion\r\n");
    return true;
}

void TSCSIDevice::CloseCommandLog()
{
    m_commandLog.reset();
}

void TSCSIDevice::Log(const std::string& text)
{
    if (m_commandLog) {
        std::fwrite(text.data(), 1, text.size(), m_commandLog.get());
        // Flushed after each write so that the log is complete up to the last command even if the
        // program dies during the next one.
        std::fflush(m_commandLog.get());
    }
}

void TSCSIDevice::WriteCommandLogLine(const SRB_ExecSCSICmd& request)
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    // Milliseconds within the current second: 12345 ms since the epoch gives 345.
    const int milliseconds =
        int(duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);

    std::string line;
    // Marks transfers whose buffer address is not a multiple of 4. A null buffer counts as
    // aligned.
    if (reinterpret_cast<uintptr_t>(request.SRB_BufPointer) % 4 != 0)
        line = "- NAL -> ";
    char text[256];
    const uint8_t operation = request.CDBByte[0];
    std::snprintf(text, sizeof text,
                  "%02d:%02d:%03d %s (%02x) {%02x:%02x} - %01x:%01x:%01x <%02x> [%05x] ",
                  utc.tm_min, utc.tm_sec, milliseconds, CommandNames[operation].c_str(), operation,
                  request.SRB_Flags, request.SRB_CDBLen, request.SRB_HaId, request.SRB_Target,
                  request.SRB_Lun, request.SRB_Status, unsigned(request.SRB_BufLen));
    line += text;
    // Byte 0 was printed as the operation code; the other 15 are printed whatever the CDB length
    // is.
    for (int i = 1; i < 16; ++i) {
        std::snprintf(text, sizeof text, "%02x ", request.CDBByte[i]);
        line += text;
    }
    line += "| ";
    if (request.SRB_BufPointer) {
        // At most 100 bytes of data per command, to keep the lines of large transfers short.
        const uint32_t shown = std::min<uint32_t>(100, request.SRB_BufLen);
        for (uint32_t i = 0; i < shown; ++i) {
            std::snprintf(text, sizeof text, "%02x ", request.SRB_BufPointer[i]);
            line += text;
        }
    }
    std::snprintf(text, sizeof text, "%02x:%02x", request.SenseArea[12], request.SenseArea[13]);
    line += text;
    if (PassThroughMode)
        line += ", " + std::to_string(m_passThrough.LastOSError());
    line += "\r\n";
    Log(line);
}

} // namespace quillmere::drive
