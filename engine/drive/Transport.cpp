/*
 * Carries SCSI request blocks to a drive through the pass-through platform. Execute opens the
 * device named by SetDevice when no handle is held, then RunPassThrough translates the block, runs
 * it and writes the outcome back into the same block. The handle stays open for the next command
 * unless closing was requested or the error says the device is gone.
 */
#include "drive/Transport.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quillmere::drive {

int OpenDrive(PassThroughPlatform& platform, const std::string& name, int& osError)
{
    int handle = platform.Open(name, true, osError);
    if (handle < 0)
        handle = platform.Open(name, false, osError);
    return handle;
}

uint8_t RunPassThrough(PassThroughPlatform& platform, int handle, SRB_ExecSCSICmd& request,
                       uint32_t timeoutSeconds, int& osError)
{
    PassThroughCommand command;
    command.cdb = request.CDBByte;
    command.cdbLength = std::min<uint8_t>(request.SRB_CDBLen, 16);
    if (request.SRB_Flags & kSrbFlagDataIn)
        command.direction = DataDirection::In;
    else if (request.SRB_Flags & kSrbFlagDataOut)
        command.direction = DataDirection::Out;
    else
        command.direction = DataDirection::None;
    command.buffer = request.SRB_BufPointer;
    // A null buffer forces the length to 0, whatever SRB_BufLen says.
    command.length = request.SRB_BufPointer ? request.SRB_BufLen : 0;
    command.timeoutSeconds = timeoutSeconds;
    command.senseLength = request.SRB_SenseLen;

    const PassThroughOutcome outcome = platform.Execute(handle, command);
    osError = outcome.osError;
    if (outcome.Good()) {
        request.SRB_Status = kSrbStatusCompleted;
        return request.SRB_Status;
    }
    request.SRB_Status = kSrbStatusError;
    request.SRB_TargStat = outcome.scsiStatus;
    request.SRB_HaStat = outcome.adapterStatus;
    // The smallest of the three sizes bounds the copy, so neither the sense area nor the outcome's
    // sense data is overrun. Sense is copied only for a failed command.
    const size_t senseBytes =
        std::min<size_t>({request.SRB_SenseLen, sizeof request.SenseArea, outcome.sense.size()});
    std::memcpy(request.SenseArea, outcome.sense.data(), senseBytes);
    return request.SRB_Status;
}

void PassThroughTransport::SetDevice(const std::string& name)
{
    // Setting the same name again keeps the open handle; a new name closes it, so the next Execute
    // opens the new device.
    if (name != m_device)
        CloseHandle();
    m_device = name;
}

void PassThroughTransport::CloseHandle()
{
    if (m_handle >= 0)
        m_platform->Close(m_handle);
    // With -1 a repeated call closes nothing, and the next Execute reopens the device.
    m_handle = -1;
}

uint8_t PassThroughTransport::Execute(SRB_ExecSCSICmd& request)
{
    if (m_handle < 0)
        m_handle = OpenDrive(*m_platform, m_device, m_lastOSError);
    if (m_handle < 0) {
        request.SRB_Status = kSrbStatusError;
        request.SRB_HaStat = kAdapterSelectionTimeout;
        return request.SRB_Status;
    }
    const uint8_t status =
        RunPassThrough(*m_platform, m_handle, request, m_timeoutSeconds, m_lastOSError);
    // A drive that went away leaves a dead handle behind: drop it so that the next command
    // opens the device again (and fails cleanly while it is missing).
    const bool gone = m_lastOSError == ENODEV || m_lastOSError == ENXIO || m_lastOSError == EBADF;
    if (m_closeAfterCommand || gone)
        CloseHandle();
    return status;
}

} // namespace quillmere::drive
