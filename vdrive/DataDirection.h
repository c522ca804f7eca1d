#pragma once
// Which way a command's data goes, from the CDB alone. A transport that hands over only the CDB
// and a buffer (the kernel's user-space SCSI backstore) needs this to know whether the buffer
// holds bytes from the host or is to be filled.

#include <cstddef>
#include <cstdint>
#include <span>

namespace quillmere::vdrive {

// Bytes of the CDB of this operation code (SPC-3 4.3.2: the group code in bits 7-5).
size_t CdbLength(uint8_t opcode);

// True when the command carries a parameter list or blocks from the host (data-out); every other
// command with a transfer length returns data to the host.
bool CarriesDataOut(std::span<const uint8_t> cdb);

} // namespace quillmere::vdrive
