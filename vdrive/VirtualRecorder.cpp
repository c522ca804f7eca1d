#include "VirtualRecorder.h"

#include "DiscExport.h"
#include "DriveCore.h"
#include "drive/RequestBlock.h"

#include <cstdlib>
#include <cstring>

namespace quillmere::vdrive {

namespace {

using namespace quillmere::drive;

constexpr uint8_t kSrbCommandDeviceType = 1;

// Fills a fixed-width field without a terminating zero: "VIRTUAL 0" in 16 bytes is followed by 7
// spaces, and longer text is cut.
void CopyPadded(uint8_t* out, size_t width, const char* text)
{
    std::memset(out, ' ', width);
    std::memcpy(out, text, std::min(width, std::strlen(text)));
}

} // namespace

// The first variable that is set and not empty wins. Without HOME the result is a path relative to
// the current directory.
std::string VirtualRecorder::DefaultFolder()
{
    if (const char* folder = std::getenv("QUILLMERE_VDRIVE_DIR"); folder && *folder)
        return folder;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        return std::string(data) + "/quillmere/vdrive";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/share/quillmere/vdrive";
}

Result<std::unique_ptr<VirtualRecorder>> VirtualRecorder::Open(const std::string& folder)
{
    auto core = DriveCore::Open(folder);
    if (!core)
        return core.GetError();
    return std::unique_ptr<VirtualRecorder>(new VirtualRecorder(std::move(*core)));
}

VirtualRecorder::VirtualRecorder(std::unique_ptr<DriveCore> core) : m_core(std::move(core)) {}

// Defined here, where DriveCore.h is included, because unique_ptr needs the complete type to
// delete the core.
VirtualRecorder::~VirtualRecorder() = default;

uint32_t VirtualRecorder::SupportInfo()
{
    // Bits 15-8: SS_COMP (1); bits 7-0: one host adapter.
    return 0x0100 | 1;
}

uint32_t VirtualRecorder::SendCommand(void* requestBlock)
{
    if (!requestBlock)
        return kSrbStatusError;
    auto* header = static_cast<uint8_t*>(requestBlock);
    const uint8_t command = header[0];
    const uint8_t adapter = header[2];
    switch (command) {
    case kSrbCommandHostAdapterInquiry: {
        auto* inquiry = static_cast<SRB_HAInquiry*>(requestBlock);
        inquiry->HA_Count = 1;
        if (adapter != 0) {
            inquiry->SRB_Status = kSrbStatusInvalidHostAdapter;
            return inquiry->SRB_Status;
        }
        inquiry->HA_SCSI_ID = 7;
        CopyPadded(inquiry->HA_ManagerId, sizeof inquiry->HA_ManagerId, "QUILLMERE VDRIVE");
        CopyPadded(inquiry->HA_Identifier, sizeof inquiry->HA_Identifier, "VIRTUAL 0");
        std::memset(inquiry->HA_Unique, 0, sizeof inquiry->HA_Unique);
        inquiry->HA_Unique[0] = 7; // buffer alignment mask
        inquiry->HA_Unique[3] = 8; // targets
        inquiry->HA_Unique[4] = 0x00;
        inquiry->HA_Unique[5] = 0x00;
        inquiry->HA_Unique[6] = 0xFF; // maximum transfer FF0000h, little-endian
        inquiry->HA_Unique[7] = 0x00;
        inquiry->SRB_Status = kSrbStatusCompleted;
        return inquiry->SRB_Status;
    }
    case kSrbCommandDeviceType: {
        // SRB_GDEVBlock: target at 8, LUN at 9, device type at 10.
        const bool present = adapter == 0 && header[8] == 0 && header[9] == 0;
        header[10] = present ? 0x05 : 0x1F;
        header[1] = present ? kSrbStatusCompleted : kSrbStatusNoDevice;
        return header[1];
    }
    case kSrbCommandGetDiskInfo: {
        auto* info = static_cast<SRB_GetDiskInfo*>(requestBlock);
        if (adapter != 0 || info->SRB_Target != 0 || info->SRB_Lun != 0) {
            info->SRB_Status = kSrbStatusNoDevice;
            return info->SRB_Status;
        }
        info->SRB_DriveFlags = 0;
        info->SRB_Int13HDriveInfo = kDriveLetterIndex;
        info->SRB_Heads = 0;
        info->SRB_Sectors = 0;
        info->SRB_Status = kSrbStatusCompleted;
        return info->SRB_Status;
    }
    case kSrbCommandExecute:
        break;
    default:
        header[1] = kSrbStatusError;
        return kSrbStatusError;
    }

    auto* block = static_cast<SRB_ExecSCSICmd*>(requestBlock);
    block->SRB_HaStat = 0;
    block->SRB_TargStat = 0;
    std::memset(block->SenseArea, 0, sizeof block->SenseArea);
    if (adapter != 0 || block->SRB_Target != 0 || block->SRB_Lun != 0) {
        block->SRB_Status = kSrbStatusNoDevice;
        return block->SRB_Status;
    }
    const ScsiOutcome outcome = Execute(
        std::span<const uint8_t>(block->CDBByte), block->SRB_BufPointer, block->SRB_BufLen,
        (block->SRB_Flags & kSrbFlagDataIn) != 0, (block->SRB_Flags & kSrbFlagDataOut) != 0);
    block->SRB_TargStat = outcome.status;
    if (outcome.status == 0) {
        block->SRB_Status = kSrbStatusCompleted;
        return block->SRB_Status;
    }
    if (outcome.status == 2) {
        const size_t length =
            std::min<size_t>(sizeof block->SenseArea,
                             block->SRB_SenseLen ? block->SRB_SenseLen : outcome.sense.size());
        std::memcpy(block->SenseArea, outcome.sense.data(), std::min(length, outcome.sense.size()));
    }
    block->SRB_Status = kSrbStatusError;
    return block->SRB_Status;
}

ScsiOutcome VirtualRecorder::Execute(std::span<const uint8_t> cdb, uint8_t* buffer, uint32_t length,
                                     bool dataIn, bool dataOut)
{
    uint8_t padded[16] = {};
    std::memcpy(padded, cdb.data(), std::min(cdb.size(), sizeof padded));
    Command command;
    command.cdb = std::span<const uint8_t>(padded);
    command.buffer = buffer;
    command.bufferLength = buffer ? length : 0;
    command.dataIn = dataIn;
    command.dataOut = dataOut;
    const CommandResult result = m_core->Execute(command);
    ScsiOutcome outcome;
    if (result.busy) {
        outcome.status = 8;
        return outcome;
    }
    if (result.sense == Sense{}) {
        outcome.answered = dataIn ? command.answered : 0;
        return outcome;
    }
    outcome.status = 2;
    outcome.sense[0] = 0x70;
    outcome.sense[2] = result.sense.key;
    outcome.sense[7] = 10;
    outcome.sense[12] = result.sense.asc;
    outcome.sense[13] = result.sense.ascq;
    return outcome;
}

Status VirtualRecorder::Insert(MediumKind kind, bool restrictedOverwrite)
{
    return m_core->Insert(kind, restrictedOverwrite);
}

Status VirtualRecorder::Eject()
{
    return m_core->Eject();
}

Result<DriveState> VirtualRecorder::Snapshot()
{
    return m_core->Snapshot();
}

Status VirtualRecorder::ArmFault(const Fault& fault)
{
    return m_core->ArmFault(fault);
}

Status VirtualRecorder::ClearFaults()
{
    return m_core->ClearFaults();
}

Result<std::vector<Fault>> VirtualRecorder::ArmedFaults()
{
    return m_core->ArmedFaults();
}

Status VirtualRecorder::SetPacing(uint32_t pacing)
{
    return m_core->ChangeSettings([&](DriveSettings& s) { s.pacing = pacing; });
}

Status VirtualRecorder::SetProgressPolls(uint32_t polls)
{
    return m_core->ChangeSettings([&](DriveSettings& s) { s.progressPolls = polls; });
}

Status VirtualRecorder::Export(const std::string& out, std::vector<std::string>* written)
{
    // The export runs inside the callback because that is where the core hands out the disc and
    // its sector store together. The status of ExportDisc is what the callback returns.
    return m_core->WithMedium([&](const Disc& disc, const SectorStore& store) {
        return ExportDisc(disc, store, out, written);
    });
}

const std::string& VirtualRecorder::Folder() const
{
    return m_core->Folder();
}

} // namespace quillmere::vdrive
