/*
 * Presents pass-through drives as ASPI devices through a table of rows keyed by adapter, target
 * and LUN. Start probes the listed drives with INQUIRY, stores the answer in a row and closes the
 * handle again; Execute later finds the row named in a request block and reopens the drive when a
 * real command needs it. Before Start, and after Stop, the table is empty and the adapter count is
 * zero, so support info reports no adapters and lookups find nothing.
 */
#include "drive/InternalAspi.h"

#include "drive/Cdb.h"
#include "drive/RequestBlock.h"
#include "drive/Transport.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quillmere::drive {

namespace {

constexpr uint8_t kSrbCommandDeviceType = 1;
constexpr uint8_t kUnaddressedMarker = 250;
constexpr uint8_t kInquiryAllocation = 96;
constexpr uint32_t kStoredInquiryShown = 36;
constexpr uint8_t kNoAdapters = 0xE8;

} // namespace

InternalAspi::InternalAspi(std::shared_ptr<PassThroughPlatform> platform)
    : m_platform(std::move(platform))
{
}

InternalAspi::~InternalAspi()
{
    Stop();
}

// The count is the highest adapter number plus one, not the number of distinct adapters: rows on
// adapters 0 and 3 give 4. The cap at 255 keeps adapter 255 from wrapping the byte to 0.
void InternalAspi::ComputeAdapterCount()
{
    int count = 0;
    for (int i = 0; i < m_rowCount; ++i)
        count = std::max(count, m_rows[i].adapter + 1);
    m_adapterCount = uint8_t(std::min(count, 255));
}

int InternalAspi::Start()
{
    if (m_started)
        return 0;
    m_rows.fill(Row{});
    m_rowCount = 0;
    uint8_t runningTarget = 0;
    bool anyUnaddressed = false;
    for (const std::string& name : m_platform->ListOpticalDrives()) {
        // Checked before a drive is opened, so leaving the loop here leaks no handle. Drives
        // beyond the 26 rows are left out.
        if (m_rowCount == int(m_rows.size()))
            break;
        int osError = 0;
        const int handle = OpenDrive(*m_platform, name, osError);
        if (handle < 0)
            continue;
        std::array<uint8_t, kInquiryAllocation> answer{};
        SRB_ExecSCSICmd request;
        std::memset(&request, 0, sizeof request);
        const Cdb inquiry = cdb::Inquiry(kInquiryAllocation);
        std::copy_n(inquiry.bytes.begin(), inquiry.length, request.CDBByte);
        request.SRB_CDBLen = inquiry.length;
        request.SRB_Flags = kSrbFlagDataIn;
        request.SRB_BufLen = kInquiryAllocation;
        request.SRB_BufPointer = answer.data();
        request.SRB_SenseLen = kSenseLength;
        // A drive that opens but does not complete INQUIRY gets no row; its handle is still closed
        // at the end of the loop body.
        if (RunPassThrough(*m_platform, handle, request, kEmulationTimeoutSeconds, osError) ==
            kSrbStatusCompleted) {
            Row& row = m_rows[m_rowCount++];
            std::copy_n(answer.begin(), row.inquiry.size(), row.inquiry.begin());
            row.letter = name;
            row.present = true;
            ScsiAddress address;
            if (m_platform->GetAddress(handle, address, osError)) {
                row.adapter = address.host;
                row.target = address.target;
                row.lun = address.lun;
            } else {
                // Adapter 0 is only a placeholder. The final number must lie above the real
                // adapters, which are known only after the whole list was probed, so the LUN
                // marker tags the row until then.
                row.adapter = 0;
                row.target = runningTarget++;
                row.lun = kUnaddressedMarker;
                anyUnaddressed = true;
            }
        }
        m_platform->Close(handle);
    }
    ComputeAdapterCount();
    // With addressed drives on adapters 0 and 1 the first count is 2, so tagged rows move to
    // adapter 2, LUN 0, and the recount gives 3. Placeholder zeros count as well: if no drive has
    // an address, the first count is 1 and the rows land on adapter 1.
    if (anyUnaddressed) {
        for (int i = 0; i < m_rowCount; ++i) {
            if (m_rows[i].lun == kUnaddressedMarker) {
                m_rows[i].lun = 0;
                m_rows[i].adapter = m_adapterCount;
            }
        }
        ComputeAdapterCount();
    }
    m_started = true;
    return m_rowCount;
}

// Can be called repeatedly: cleared rows have handle -1 and the row count is 0, so a second call
// closes nothing.
void InternalAspi::Stop()
{
    for (int i = 0; i < m_rowCount; ++i) {
        if (m_rows[i].handle >= 0)
            m_platform->Close(m_rows[i].handle);
    }
    m_rows.fill(Row{});
    m_rowCount = 0;
    m_adapterCount = 0;
    m_started = false;
}

// The status sits in the second byte and the adapter count in the lowest, so no adapters gives
// 0xE800.
uint32_t InternalAspi::GetASPI32SupportInfo() const
{
    if (m_adapterCount == 0)
        return uint32_t(kNoAdapters) << 8;
    return uint32_t(kSrbStatusCompleted) << 8 | m_adapterCount;
}

// The pointer refers into m_rows, so its contents last only until Start or Stop refills the table.
InternalAspi::Row* InternalAspi::Find(uint8_t adapter, uint8_t target, uint8_t lun)
{
    for (int i = 0; i < m_rowCount; ++i) {
        Row& row = m_rows[i];
        if (row.present && row.adapter == adapter && row.target == target && row.lun == lun)
            return &row;
    }
    return nullptr;
}

const InternalAspi::Row* InternalAspi::Find(uint8_t adapter, uint8_t target, uint8_t lun) const
{
    return const_cast<InternalAspi*>(this)->Find(adapter, target, lun);
}

std::string InternalAspi::LetterAt(uint8_t adapter, uint8_t target, uint8_t lun) const
{
    const Row* row = Find(adapter, target, lun);
    return row ? row->letter : std::string();
}

uint32_t InternalAspi::SendASPI32Command(void* block)
{
    if (!block)
        return 0xE0; // invalid SRB
    // The status goes both into byte 1 of the block and to the caller. Disk info is the exception:
    // the block is marked pending while the caller receives an error.
    auto* bytes = static_cast<uint8_t*>(block);
    bytes[1] = Execute(block);
    return bytes[0] == kSrbCommandGetDiskInfo ? kSrbStatusError : bytes[1];
}

// The first byte decides which struct the block is cast to, so the caller must supply at least
// that struct's size.
uint8_t InternalAspi::Execute(void* block)
{
    const uint8_t command = static_cast<uint8_t*>(block)[0];
    switch (command) {
    case kSrbCommandHostAdapterInquiry: {
        auto* inquiry = static_cast<SRB_HAInquiry*>(block);
        // Filled in before the range check, so a caller asking for a bad adapter still learns how
        // many there are.
        inquiry->HA_Count = m_adapterCount;
        if (inquiry->SRB_HaId >= m_adapterCount)
            return kSrbStatusInvalidHostAdapter;
        inquiry->HA_SCSI_ID = 7;
        std::memcpy(inquiry->HA_ManagerId, kEmulationManagerId, 16);
        std::memset(inquiry->HA_Identifier, 0, sizeof inquiry->HA_Identifier);
        // Only the last decimal digit is shown, so adapter 12 reads "SPTI 2". The array has no
        // terminator; the zero fill above pads the field.
        const char identifier[] = {'S', 'P', 'T', 'I', ' ', char('0' + inquiry->SRB_HaId % 10)};
        std::memcpy(inquiry->HA_Identifier, identifier, sizeof identifier);
        std::memset(inquiry->HA_Unique, 0, sizeof inquiry->HA_Unique);
        inquiry->HA_Unique[0] = 7; // buffer alignment mask
        inquiry->HA_Unique[3] = 8; // targets per adapter
        const uint32_t maxTransfer = 0xFF0000;
        std::memcpy(inquiry->HA_Unique + 4, &maxTransfer, 4); // little-endian, as ASPI is
        return kSrbStatusCompleted;
    }
    case kSrbCommandDeviceType: {
        auto* query = static_cast<SRB_GDEVBlock*>(block);
        if (Find(query->SRB_HaId, query->SRB_Target, query->SRB_Lun)) {
            query->SRB_DeviceType = 5;
            return kSrbStatusCompleted;
        }
        query->SRB_DeviceType = 0x1F;
        return kSrbStatusNoDevice;
    }
    case kSrbCommandExecute: {
        auto* request = static_cast<SRB_ExecSCSICmd*>(block);
        Row* row = Find(request->SRB_HaId, request->SRB_Target, request->SRB_Lun);
        if (!row)
            return kSrbStatusNoDevice;
        // INQUIRY neither opens the drive nor reaches it. A 96-byte buffer receives 36 bytes and
        // the rest stays untouched.
        if (request->CDBByte[0] == op::kInquiry) {
            // Answered from the probe; never more than the caller's buffer holds.
            const uint32_t shown = std::min(kStoredInquiryShown, request->SRB_BufLen);
            if (request->SRB_BufPointer)
                std::memcpy(request->SRB_BufPointer, row->inquiry.data(), shown);
            return kSrbStatusCompleted;
        }
        int osError = 0;
        // Opened on first use and kept in the row for later commands.
        if (row->handle < 0)
            row->handle = OpenDrive(*m_platform, row->letter, osError);
        if (row->handle < 0) {
            request->SRB_HaStat = kAdapterSelectionTimeout;
            return kSrbStatusError;
        }
        const uint8_t status =
            RunPassThrough(*m_platform, row->handle, *request, kEmulationTimeoutSeconds, osError);
        // ENODEV and ENXIO mean the device behind the handle is gone. Resetting to -1 makes the
        // next command reopen the drive by name.
        if (m_closeAfterCommand || osError == ENODEV || osError == ENXIO) {
            m_platform->Close(row->handle);
            row->handle = -1;
        }
        return status;
    }
    case kSrbCommandGetDiskInfo:
        return kSrbStatusPending;
    default:
        return kSrbStatusError;
    }
}

AspiInterface InternalAspi::Interface()
{
    return MakeAspiInterface(
        "FWASPI32", [this] { return GetASPI32SupportInfo(); },
        [this](void* block) { return SendASPI32Command(block); });
}

} // namespace quillmere::drive
