#include "DataDirection.h"

namespace quillmere::vdrive {

size_t CdbLength(uint8_t opcode)
{
    switch (opcode >> 5) {
    case 0:
        return 6;
    case 1:
    case 2:
        return 10;
    case 4:
        return 16;
    case 5:
        return 12;
    default:
        return 16; // reserved and vendor groups: take the whole field
    }
}

bool CarriesDataOut(std::span<const uint8_t> cdb)
{
    if (cdb.empty())
        return false;
    switch (cdb[0]) {
    case 0x04: // FORMAT UNIT: a parameter list when FmtData is set (MMC-5 6.5)
        return cdb.size() > 1 && (cdb[1] & 0x10) != 0;
    case 0x0A: // WRITE (6)
    case 0x15: // MODE SELECT (6)
    case 0x1D: // SEND DIAGNOSTIC
    case 0x2A: // WRITE (10)
    case 0x2E: // WRITE AND VERIFY (10)
    case 0x3B: // WRITE BUFFER
    case 0x54: // SEND OPC INFORMATION
    case 0x55: // MODE SELECT (10)
    case 0x5D: // SEND CUE SHEET
    case 0x5F: // PERSISTENT RESERVE OUT
    case 0x8A: // WRITE (16)
    case 0xA2: // SEND EVENT
    case 0xA3: // SEND KEY
    case 0xAA: // WRITE (12)
    case 0xB6: // SET STREAMING
    case 0xBF: // SEND DVD STRUCTURE
        return true;
    default:
        return false;
    }
}

} // namespace quillmere::vdrive
