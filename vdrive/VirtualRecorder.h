#pragma once
// The virtual recorder: an emulated MMC-5 optical drive that keeps its medium in a folder.
//
// SupportInfo() and SendCommand() behave exactly as the ASPI entry points GetASPI32SupportInfo
// and SendASPI32Command of the shared library libquillmere-vdrive.so: one host adapter with one
// CD/DVD/BD recorder at target 0, LUN 0; host-adapter inquiry (SRB_Cmd 0), device type (1),
// execute (2) and get-disk-info (6); every call is synchronous and returns SRB_Status (1 done,
// 4 error with sense in SenseArea and SRB_TargStat 2, or SRB_TargStat 8 when busy).

#include "DriveState.h"
#include "FaultPlan.h"
#include "Media.h"
#include "common/Result.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace quillmere::vdrive {

class DriveCore;

// What one SCSI command came to, as a target reports it (SAM-5 5.3).
struct ScsiOutcome
{
    uint8_t status = 0;              // 00h GOOD, 02h CHECK CONDITION, 08h BUSY
    std::array<uint8_t, 18> sense{}; // fixed format (SPC-3 4.5.3), with CHECK CONDITION
    uint32_t answered = 0;           // data-in bytes really returned
};

class VirtualRecorder
{
public:
    // QUILLMERE_VDRIVE_DIR, else $XDG_DATA_HOME/quillmere/vdrive, else
    // ~/.local/share/quillmere/vdrive.
    static std::string DefaultFolder();
    static Result<std::unique_ptr<VirtualRecorder>> Open(const std::string& folder);
    ~VirtualRecorder();

    uint32_t SupportInfo();
    uint32_t SendCommand(void* requestBlock);
    // One command of up to 16 CDB bytes straight from a SCSI transport; buffer holds the data-out
    // bytes or receives the data-in bytes.
    ScsiOutcome Execute(std::span<const uint8_t> cdb, uint8_t* buffer, uint32_t length, bool dataIn,
                        bool dataOut);

    // Management, as the command line offers it.
    Status Insert(MediumKind kind, bool restrictedOverwrite = false);
    Status Eject();
    Result<DriveState> Snapshot();
    Status ArmFault(const Fault& fault);
    Status ClearFaults();
    Result<std::vector<Fault>> ArmedFaults();
    Status SetPacing(uint32_t pacing);
    Status SetProgressPolls(uint32_t polls);
    // Writes what is recorded to out (data disc) or out.bin and out.cue (audio disc); report
    // receives one line per file written.
    Status Export(const std::string& out, std::vector<std::string>* written = nullptr);
    const std::string& Folder() const;

    // Vendor and product of the INQUIRY answer.
    static constexpr const char* kVendor = "QUILLMRE";
    static constexpr const char* kProduct = "VIRTUAL RECORDER";
    static constexpr uint8_t kDriveLetterIndex = 'V' - 'A'; // get-disk-info: drive "V"

private:
    explicit VirtualRecorder(std::unique_ptr<DriveCore> core);
    std::unique_ptr<DriveCore> m_core;
};

} // namespace quillmere::vdrive
