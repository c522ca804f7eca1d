/*
 * Turns the outcome of a SCSI command, as an ASPI request block records it, into upper-case text
 * and into a one-line dump of the raw values. On the main path the status bytes are read first, a
 * check condition is then replaced by the text of its sense key, and the additional sense text
 * follows in brackets. Those bracketed texts come from a constant table found by binary search, so
 * its order is checked at compile time. The diagnostic part stands apart: one function filters out
 * expected failures and the other formats the line. Nothing is kept between calls.
 */
#include "drive/SenseText.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace quillmere::drive {

namespace {

// One row of the additional sense table. Both bytes are folded into one 16-bit key so that rows
// can be ordered and matched with a single integer comparison. The text points at a string
// literal, which lives as long as the program.
struct AscEntry
{
    uint16_t code; // ASC << 8 | ASCQ
    const char* text;
};

// Puts the ASC in the high byte, so keys order by ASC first and by ASCQ within it: Pair(0x0C,
// 0x09) is 0x0C09 and sorts before Pair(0x0D, 0x00), 0x0D00. The table rows and AscText both build
// their keys here, and a lookup matches only while the two agree.
constexpr uint16_t Pair(uint8_t asc, uint8_t ascq)
{
    // The shift happens in int after promotion, so the high byte is not lost, and the result is at
    // most 0xFFFF, which the cast keeps whole.
    return uint16_t(asc << 8 | ascq);
}

// SPC-3 annex D and MMC-5 annex F descriptions, upper case.
constexpr AscEntry kAscTexts[] = {
    {Pair(0x00, 0x00), "NO ADDITIONAL SENSE INFORMATION"},
    {Pair(0x00, 0x06), "I/O PROCESS TERMINATED"},
    {Pair(0x00, 0x11), "AUDIO PLAY OPERATION IN PROGRESS"},
    {Pair(0x00, 0x12), "AUDIO PLAY OPERATION PAUSED"},
    {Pair(0x00, 0x13), "AUDIO PLAY OPERATION SUCCESSFULLY COMPLETED"},
    {Pair(0x00, 0x14), "AUDIO PLAY OPERATION STOPPED DUE TO ERROR"},
    {Pair(0x00, 0x15), "NO CURRENT AUDIO STATUS TO RETURN"},
    {Pair(0x00, 0x16), "OPERATION IN PROGRESS"},
    {Pair(0x00, 0x17), "CLEANING REQUESTED"},
    {Pair(0x02, 0x00), "NO SEEK COMPLETE"},
    {Pair(0x04, 0x00), "LOGICAL UNIT NOT READY, CAUSE NOT REPORTABLE"},
    {Pair(0x04, 0x01), "LOGICAL UNIT IS IN PROCESS OF BECOMING READY"},
    {Pair(0x04, 0x02), "LOGICAL UNIT NOT READY, INITIALIZING CMD. REQUIRED"},
    {Pair(0x04, 0x03), "LOGICAL UNIT NOT READY, MANUAL INTERVENTION REQUIRED"},
    {Pair(0x04, 0x04), "LOGICAL UNIT NOT READY, FORMAT IN PROGRESS"},
    {Pair(0x04, 0x07), "LOGICAL UNIT NOT READY, OPERATION IN PROGRESS"},
    {Pair(0x04, 0x08), "LOGICAL UNIT NOT READY, LONG WRITE IN PROGRESS"},
    {Pair(0x04, 0x09), "LOGICAL UNIT NOT READY, SELF-TEST IN PROGRESS"},
    {Pair(0x05, 0x00), "LOGICAL UNIT DOES NOT RESPOND TO SELECTION"},
    {Pair(0x06, 0x00), "NO REFERENCE POSITION FOUND"},
    {Pair(0x07, 0x00), "MULTIPLE PERIPHERAL DEVICES SELECTED"},
    {Pair(0x08, 0x00), "LOGICAL UNIT COMMUNICATION FAILURE"},
    {Pair(0x08, 0x01), "LOGICAL UNIT COMMUNICATION TIME-OUT"},
    {Pair(0x08, 0x02), "LOGICAL UNIT COMMUNICATION PARITY ERROR"},
    {Pair(0x08, 0x03), "LOGICAL UNIT COMMUNICATION CRC ERROR (ULTRA-DMA/32)"},
    {Pair(0x08, 0x04), "UNREACHABLE COPY TARGET"},
    {Pair(0x09, 0x00), "TRACK FOLLOWING ERROR"},
    {Pair(0x09, 0x01), "TRACKING SERVO FAILURE"},
    {Pair(0x09, 0x02), "FOCUS SERVO FAILURE"},
    {Pair(0x09, 0x03), "SPINDLE SERVO FAILURE"},
    {Pair(0x09, 0x04), "HEAD SELECT FAULT"},
    {Pair(0x0A, 0x00), "ERROR LOG OVERFLOW"},
    {Pair(0x0B, 0x00), "WARNING"},
    {Pair(0x0B, 0x01), "WARNING - SPECIFIED TEMPERATURE EXCEEDED"},
    {Pair(0x0B, 0x02), "WARNING - ENCLOSURE DEGRADED"},
    {Pair(0x0C, 0x00), "WRITE ERROR"},
    {Pair(0x0C, 0x07), "WRITE ERROR - RECOVERY NEEDED"},
    {Pair(0x0C, 0x08), "WRITE ERROR - RECOVERY FAILED"},
    {Pair(0x0C, 0x09), "WRITE ERROR - LOSS OF STREAMING"},
    {Pair(0x0C, 0x0A), "WRITE ERROR - PADDING BLOCKS ADDED"},
    {Pair(0x0D, 0x00), "ERROR DETECTED BY THIRD PARTY TEMPORARY INITIATOR"},
    {Pair(0x0D, 0x01), "THIRD PARTY DEVICE FAILURE"},
    {Pair(0x0D, 0x02), "COPY TARGET DEVICE NOT REACHABLE"},
    {Pair(0x0D, 0x03), "INCORRECT COPY TARGET DEVICE TYPE"},
    {Pair(0x0D, 0x04), "COPY TARGET DEVICE DATA UNDERRUN"},
    {Pair(0x0D, 0x05), "COPY TARGET DEVICE DATA OVERRUN"},
    {Pair(0x11, 0x00), "UNRECOVERED READ ERROR"},
    {Pair(0x11, 0x01), "READ RETRIES EXHAUSTED"},
    {Pair(0x11, 0x02), "ERROR TOO LONG TO CORRECT"},
    {Pair(0x11, 0x05), "L-EC UNCORRECTABLE ERROR"},
    {Pair(0x11, 0x06), "CIRC UNRECOVERED ERROR"},
    {Pair(0x11, 0x0D), "DE-COMPRESSION CRC ERROR"},
    {Pair(0x11, 0x0E), "CANNOT DECOMPRESS USING DECLARED ALGORITHM"},
    {Pair(0x11, 0x0F), "ERROR READING UPC/EAN NUMBER"},
    {Pair(0x11, 0x10), "ERROR READING ISRC NUMBER"},
    {Pair(0x11, 0x11), "READ ERROR - LOSS OF STREAMING"},
    {Pair(0x14, 0x00), "RECORDED ENTITY NOT FOUND"},
    {Pair(0x14, 0x01), "RECORD NOT FOUND"},
    {Pair(0x15, 0x00), "RANDOM POSITIONING ERROR"},
    {Pair(0x15, 0x01), "MECHANICAL POSITIONING ERROR"},
    {Pair(0x15, 0x02), "POSITIONING ERROR DETECTED BY READ OF MEDIUM"},
    {Pair(0x17, 0x00), "RECOVERED DATA WITH NO ERROR CORRECTION APPLIED"},
    {Pair(0x17, 0x01), "RECOVERED DATA WITH RETRIES"},
    {Pair(0x17, 0x02), "RECOVERED DATA WITH POSITIVE HEAD OFFSET"},
    {Pair(0x17, 0x03), "RECOVERED DATA WITH NEGATIVE HEAD OFFSET"},
    {Pair(0x17, 0x04), "RECOVERED DATA WITH RETRIES AND/OR CIRC APPLIED"},
    {Pair(0x17, 0x05), "RECOVERED DATA USING PREVIOUS SECTOR ID"},
    {Pair(0x17, 0x07), "RECOVERED DATA WITHOUT ECC - RECOMMEND REASSIGNMENT"},
    {Pair(0x17, 0x08), "RECOVERED DATA WITHOUT ECC - RECOMMEND REWRITE"},
    {Pair(0x17, 0x09), "RECOVERED DATA WITHOUT ECC - DATA REWRITTEN"},
    {Pair(0x18, 0x00), "RECOVERED DATA WITH ERROR CORRECTION APPLIED"},
    {Pair(0x18, 0x01), "RECOVERED DATA WITH ERROR CORR. & RETRIES APPLIED"},
    {Pair(0x18, 0x02), "RECOVERED DATA - DATA AUTO-REALLOCATED"},
    {Pair(0x18, 0x03), "RECOVERED DATA WITH CIRC"},
    {Pair(0x18, 0x04), "RECOVERED DATA WITH L-EC"},
    {Pair(0x18, 0x05), "RECOVERED DATA - RECOMMEND REASSIGNMENT"},
    {Pair(0x18, 0x06), "RECOVERED DATA - RECOMMEND REWRITE"},
    {Pair(0x18, 0x08), "RECOVERED DATA WITH LINKING"},
    {Pair(0x1A, 0x00), "PARAMETER LIST LENGTH ERROR"},
    {Pair(0x1B, 0x00), "SYNCHRONOUS DATA TRANSFER ERROR"},
    {Pair(0x1D, 0x00), "MISCOMPARE DURING VERIFY OPERATION"},
    {Pair(0x20, 0x00), "INVALID COMMAND OPERATION CODE"},
    {Pair(0x21, 0x00), "LOGICAL BLOCK ADDRESS OUT OF RANGE"},
    {Pair(0x21, 0x01), "INVALID ELEMENT ADDRESS"},
    {Pair(0x21, 0x02), "INVALID ADDRESS FOR WRITE"},
    {Pair(0x24, 0x00), "INVALID FIELD IN CDB"},
    {Pair(0x24, 0x01), "CDB DECRYPTION ERROR"},
    {Pair(0x25, 0x00), "LOGICAL UNIT NOT SUPPORTED"},
    {Pair(0x26, 0x00), "INVALID FIELD IN PARAMETER LIST"},
    {Pair(0x26, 0x01), "PARAMETER NOT SUPPORTED"},
    {Pair(0x26, 0x02), "PARAMETER VALUE INVALID"},
    {Pair(0x26, 0x03), "THRESHOLD PARAMETERS NOT SUPPORTED"},
    {Pair(0x26, 0x04), "INVALID RELEASE OF PERSISTENT RESERVATION"},
    {Pair(0x26, 0x05), "DATA DECRYPTION ERROR"},
    {Pair(0x26, 0x06), "TOO MANY TARGET DESCRIPTORS"},
    {Pair(0x26, 0x07), "UNSUPPORTED TARGET DESCRIPTOR TYPE CODE"},
    {Pair(0x26, 0x08), "TOO MANY SEGMENT DESCRIPTORS"},
    {Pair(0x26, 0x09), "UNSUPPORTED SEGMENT DESCRIPTOR TYPE CODE"},
    {Pair(0x26, 0x0A), "UNEXPECTED INEXACT SEGMENT"},
    {Pair(0x26, 0x0B), "INLINE DATA LENGTH EXCEEDED"},
    {Pair(0x26, 0x0C), "INVALID OPERATION FOR COPY SOURCE OR DESTINATION"},
    {Pair(0x26, 0x0D), "COPY SEGMENT GRANULARITY VIOLATION"},
    {Pair(0x27, 0x00), "WRITE PROTECTED"},
    {Pair(0x27, 0x01), "HARDWARE WRITE PROTECTED"},
    {Pair(0x27, 0x02), "LOGICAL UNIT SOFTWARE WRITE PROTECTED"},
    {Pair(0x27, 0x03), "ASSOCIATED WRITE PROTECT"},
    {Pair(0x27, 0x04), "PERSISTENT WRITE PROTECT"},
    {Pair(0x27, 0x05), "PERMANENT WRITE PROTECT"},
    {Pair(0x27, 0x06), "CONDITIONAL WRITE PROTECT"},
    {Pair(0x28, 0x00), "NOT READY TO READY CHANGE, MEDIUM MAY HAVE CHANGED"},
    {Pair(0x28, 0x01), "IMPORT OR EXPORT ELEMENT ACCESSED"},
    {Pair(0x29, 0x00), "POWER ON, RESET, OR BUS DEVICE RESET OCCURRED"},
    {Pair(0x29, 0x01), "POWER ON OCCURRED"},
    {Pair(0x29, 0x02), "SCSI BUS RESET OCCURRED"},
    {Pair(0x29, 0x03), "BUS DEVICE RESET FUNCTION OCCURRED"},
    {Pair(0x29, 0x04), "DEVICE INTERNAL RESET"},
    {Pair(0x29, 0x05), "TRANSCEIVER MODE CHANGED TO SINGLE-ENDED"},
    {Pair(0x29, 0x06), "TRANSCEIVER MODE CHANGED TO LVD"},
    {Pair(0x2A, 0x00), "PARAMETERS CHANGED"},
    {Pair(0x2A, 0x01), "MODE PARAMETERS CHANGED"},
    {Pair(0x2A, 0x02), "LOG PARAMETERS CHANGED"},
    {Pair(0x2A, 0x03), "RESERVATIONS PREEMPTED"},
    {Pair(0x2A, 0x04), "RESERVATIONS RELEASED"},
    {Pair(0x2A, 0x05), "REGISTRATIONS PREEMPTED"},
    {Pair(0x2B, 0x00), "COPY CANNOT EXECUTE SINCE HOST CANNOT DISCONNECT"},
    {Pair(0x2C, 0x00), "COMMAND SEQUENCE ERROR"},
    {Pair(0x2C, 0x03), "CURRENT PROGRAM AREA IS NOT EMPTY"},
    {Pair(0x2C, 0x04), "CURRENT PROGRAM AREA IS EMPTY"},
    {Pair(0x2C, 0x06), "PERSISTENT PREVENT CONFLICT"},
    {Pair(0x2E, 0x00), "INSUFFICIENT TIME FOR OPERATION"},
    {Pair(0x2F, 0x00), "COMMANDS CLEARED BY ANOTHER INITIATOR"},
    {Pair(0x30, 0x00), "INCOMPATIBLE MEDIUM INSTALLED"},
    {Pair(0x30, 0x01), "CANNOT READ MEDIUM - UNKNOWN FORMAT"},
    {Pair(0x30, 0x02), "CANNOT READ MEDIUM - INCOMPATIBLE FORMAT"},
    {Pair(0x30, 0x03), "CLEANING CARTRIDGE INSTALLED"},
    {Pair(0x30, 0x04), "CANNOT WRITE MEDIUM - UNKNOWN FORMAT"},
    {Pair(0x30, 0x05), "CANNOT WRITE MEDIUM - INCOMPATIBLE FORMAT"},
    {Pair(0x30, 0x06), "CANNOT FORMAT MEDIUM - INCOMPATIBLE MEDIUM"},
    {Pair(0x30, 0x07), "CLEANING FAILURE"},
    {Pair(0x30, 0x08), "CANNOT WRITE - APPLICATION CODE MISMATCH"},
    {Pair(0x30, 0x09), "CURRENT SESSION NOT FIXATED FOR APPEND"},
    {Pair(0x30, 0x10), "MEDIUM NOT FORMATTED"},
    {Pair(0x31, 0x00), "MEDIUM FORMAT CORRUPTED"},
    {Pair(0x31, 0x01), "FORMAT COMMAND FAILED"},
    {Pair(0x31, 0x02), "ZONED FORMATTING FAILED DUE TO SPARE LINKING"},
    {Pair(0x34, 0x00), "ENCLOSURE FAILURE"},
    {Pair(0x35, 0x00), "ENCLOSURE SERVICES FAILURE"},
    {Pair(0x35, 0x01), "UNSUPPORTED ENCLOSURE FUNCTION"},
    {Pair(0x35, 0x02), "ENCLOSURE SERVICES UNAVAILABLE"},
    {Pair(0x35, 0x03), "ENCLOSURE SERVICES TRANSFER FAILURE"},
    {Pair(0x35, 0x04), "ENCLOSURE SERVICES TRANSFER REFUSED"},
    {Pair(0x37, 0x00), "ROUNDED PARAMETER"},
    {Pair(0x39, 0x00), "SAVING PARAMETERS NOT SUPPORTED"},
    {Pair(0x3A, 0x00), "MEDIUM NOT PRESENT"},
    {Pair(0x3A, 0x01), "MEDIUM NOT PRESENT - TRAY CLOSED"},
    {Pair(0x3A, 0x02), "MEDIUM NOT PRESENT - TRAY OPEN"},
    {Pair(0x3A, 0x03), "MEDIUM NOT PRESENT - LOADABLE"},
    {Pair(0x3A, 0x04), "MEDIUM NOT PRESENT - MEDIUM AUXILIARY MEMORY ACCESSIBLE"},
    {Pair(0x3B, 0x0D), "MEDIUM DESTINATION ELEMENT FULL"},
    {Pair(0x3B, 0x0E), "MEDIUM SOURCE ELEMENT EMPTY"},
    {Pair(0x3B, 0x0F), "END OF MEDIUM REACHED"},
    {Pair(0x3B, 0x11), "MEDIUM MAGAZINE NOT ACCESSIBLE"},
    {Pair(0x3B, 0x12), "MEDIUM MAGAZINE REMOVED"},
    {Pair(0x3B, 0x13), "MEDIUM MAGAZINE INSERTED"},
    {Pair(0x3B, 0x14), "MEDIUM MAGAZINE LOCKED"},
    {Pair(0x3B, 0x15), "MEDIUM MAGAZINE UNLOCKED"},
    {Pair(0x3B, 0x16), "MECHANICAL POSITIONING OR CHANGER ERROR"},
    {Pair(0x3D, 0x00), "INVALID BITS IN IDENTIFY MESSAGE"},
    {Pair(0x3E, 0x00), "LOGICAL UNIT HAS NOT SELF-CONFIGURED YET"},
    {Pair(0x3E, 0x01), "LOGICAL UNIT FAILURE"},
    {Pair(0x3E, 0x02), "TIMEOUT ON LOGICAL UNIT"},
    {Pair(0x3E, 0x03), "LOGICAL UNIT FAILED SELF-TEST"},
    {Pair(0x3E, 0x04), "LOGICAL UNIT UNABLE TO UPDATE SELF-TEST LOG"},
    {Pair(0x3F, 0x00), "TARGET OPERATING CONDITIONS HAVE CHANGED"},
    {Pair(0x3F, 0x01), "MICROCODE HAS BEEN CHANGED"},
    {Pair(0x3F, 0x02), "CHANGED OPERATING DEFINITION"},
    {Pair(0x3F, 0x03), "INQUIRY DATA HAS CHANGED"},
    {Pair(0x3F, 0x04), "COMPONENT DEVICE ATTACHED"},
    {Pair(0x3F, 0x05), "DEVICE IDENTIFIER CHANGED"},
    {Pair(0x3F, 0x06), "REDUNDANCY GROUP CREATED OR MODIFIED"},
    {Pair(0x3F, 0x07), "REDUNDANCY GROUP DELETED"},
    {Pair(0x3F, 0x08), "SPARE CREATED OR MODIFIED"},
    {Pair(0x3F, 0x09), "SPARE DELETED"},
    {Pair(0x3F, 0x0A), "VOLUME SET CREATED OR MODIFIED"},
    {Pair(0x3F, 0x0B), "VOLUME SET DELETED"},
    {Pair(0x3F, 0x0C), "VOLUME SET DEASSIGNED"},
    {Pair(0x3F, 0x0D), "VOLUME SET REASSIGNED"},
    {Pair(0x3F, 0x0F), "ECHO BUFFER OVERWRITTEN"},
    {Pair(0x3F, 0x10), "MEDIUM LOADABLE"},
    {Pair(0x3F, 0x11), "MEDIUM AUXILIARY MEMORY ACCESSIBLE"},
    {Pair(0x43, 0x00), "MESSAGE ERROR"},
    {Pair(0x44, 0x00), "INTERNAL TARGET FAILURE"},
    {Pair(0x45, 0x00), "SELECT OR RESELECT FAILURE"},
    {Pair(0x46, 0x00), "UNSUCCESSFUL SOFT RESET"},
    {Pair(0x47, 0x00), "SCSI PARITY ERROR"},
    {Pair(0x47, 0x01), "DATA PHASE CRC ERROR DETECTED"},
    {Pair(0x47, 0x02), "SCSI PARITY ERROR DETECTED DURING ST DATA PHASE"},
    {Pair(0x47, 0x03), "INFORMATION UNIT IUCRC ERROR DETECTED"},
    {Pair(0x47, 0x04), "ASYNCHRONOUS INFORMATION PROTECTION ERROR DETECTED"},
    {Pair(0x48, 0x00), "INITIATOR DETECTED ERROR MESSAGE RECEIVED"},
    {Pair(0x49, 0x00), "INVALID MESSAGE ERROR"},
    {Pair(0x4A, 0x00), "COMMAND PHASE ERROR"},
    {Pair(0x4B, 0x00), "DATA PHASE ERROR"},
    {Pair(0x4C, 0x00), "LOGICAL UNIT FAILED SELF-CONFIGURATION"},
    {Pair(0x4E, 0x00), "OVERLAPPED COMMANDS ATTEMPTED"},
    {Pair(0x51, 0x00), "ERASE FAILURE"},
    {Pair(0x51, 0x01), "ERASE FAILURE - INCOMPLETE ERASE OPERATION DETECTED"},
    {Pair(0x53, 0x00), "MEDIA LOAD OR EJECT FAILED"},
    {Pair(0x53, 0x02), "MEDIUM REMOVAL PREVENTED"},
    {Pair(0x55, 0x02), "INSUFFICIENT RESERVATION RESOURCES"},
    {Pair(0x55, 0x03), "INSUFFICIENT RESOURCES"},
    {Pair(0x55, 0x04), "INSUFFICIENT REGISTRATION RESOURCES"},
    {Pair(0x57, 0x00), "UNABLE TO RECOVER TABLE-OF-CONTENTS"},
    {Pair(0x5A, 0x00), "OPERATOR REQUEST OR STATE CHANGE INPUT"},
    {Pair(0x5A, 0x01), "OPERATOR MEDIUM REMOVAL REQUEST"},
    {Pair(0x5A, 0x02), "OPERATOR SELECTED WRITE PROTECT"},
    {Pair(0x5A, 0x03), "OPERATOR SELECTED WRITE PERMIT"},
    {Pair(0x5B, 0x00), "LOG EXCEPTION"},
    {Pair(0x5B, 0x01), "THRESHOLD CONDITION MET"},
    {Pair(0x5B, 0x02), "LOG COUNTER AT MAXIMUM"},
    {Pair(0x5B, 0x03), "LOG LIST CODES EXHAUSTED"},
    {Pair(0x5D, 0x00), "FAILURE PREDICTION THRESHOLD EXCEEDED"},
    {Pair(0x5D, 0x01), "MEDIA FAILURE PREDICTION THRESHOLD EXCEEDED"},
    {Pair(0x5D, 0x02), "LOGICAL UNIT FAILURE PREDICTION THRESHOLD EXCEEDED"},
    {Pair(0x5D, 0x03), "SPARE AREA EXHAUSTION PREDICTION THRESHOLD EXCEEDED"},
    {Pair(0x5D, 0xFF), "FAILURE PREDICTION THRESHOLD EXCEEDED (FALSE)"},
    {Pair(0x5E, 0x00), "LOW POWER CONDITION ON"},
    {Pair(0x5E, 0x01), "IDLE CONDITION ACTIVATED BY TIMER"},
    {Pair(0x5E, 0x02), "STANDBY CONDITION ACTIVATED BY TIMER"},
    {Pair(0x5E, 0x03), "IDLE CONDITION ACTIVATED BY COMMAND"},
    {Pair(0x5E, 0x04), "STANDBY CONDITION ACTIVATED BY COMMAND"},
    {Pair(0x63, 0x00), "END OF USER AREA ENCOUNTERED ON THIS TRACK"},
    {Pair(0x63, 0x01), "PACKET DOES NOT FIT IN AVAILABLE SPACE"},
    {Pair(0x64, 0x00), "ILLEGAL MODE FOR THIS TRACK"},
    {Pair(0x64, 0x01), "INVALID PACKET SIZE"},
    {Pair(0x65, 0x00), "VOLTAGE FAULT"},
    {Pair(0x6F, 0x00), "COPY PROTECTION KEY EXCHANGE FAILURE - AUTHENTICATION FAILURE"},
    {Pair(0x6F, 0x01), "COPY PROTECTION KEY EXCHANGE FAILURE - KEY NOT PRESENT"},
    {Pair(0x6F, 0x02), "COPY PROTECTION KEY EXCHANGE FAILURE - KEY NOT ESTABLISHED"},
    {Pair(0x6F, 0x03), "READ OF SCRAMBLED SECTOR WITHOUT AUTHENTICATION"},
    {Pair(0x6F, 0x04), "MEDIA REGION CODE IS MISMATCHED TO LOGICAL UNIT REGION"},
    {Pair(0x6F, 0x05), "DRIVE REGION MUST BE PERMANENT/REGION RESET COUNT ERROR"},
    {Pair(0x72, 0x00), "SESSION FIXATION ERROR"},
    {Pair(0x72, 0x01), "SESSION FIXATION ERROR WRITING LEAD-IN"},
    {Pair(0x72, 0x02), "SESSION FIXATION ERROR WRITING LEAD-OUT"},
    {Pair(0x72, 0x03), "SESSION FIXATION ERROR - INCOMPLETE TRACK IN SESSION"},
    {Pair(0x72, 0x04), "EMPTY OR PARTIALLY WRITTEN RESERVED TRACK"},
    {Pair(0x72, 0x05), "NO MORE TRACK RESERVATIONS ALLOWED"},
    {Pair(0x73, 0x00), "CD CONTROL ERROR"},
    {Pair(0x73, 0x01), "POWER CALIBRATION AREA ALMOST FULL"},
    {Pair(0x73, 0x02), "POWER CALIBRATION AREA IS FULL"},
    {Pair(0x73, 0x03), "POWER CALIBRATION AREA ERROR"},
    {Pair(0x73, 0x04), "PROGRAM MEMORY AREA UPDATE FAILURE"},
    {Pair(0x73, 0x05), "PROGRAM MEMORY AREA IS FULL"},
    {Pair(0x73, 0x06), "RMA/PMA IS ALMOST FULL"},
};

// Compares each row with the one before it. Being constexpr, it can run inside the static_assert
// below and costs nothing at run time.
constexpr bool SortedAndUnique()
{
    // Starts at 1 because the loop body reads the row at i - 1.
    for (size_t i = 1; i < std::size(kAscTexts); ++i) {
        // Greater-or-equal rejects equal neighbours as well as descending ones, and in a sorted
        // table equal keys are bound to be neighbours. A row 0x1106 followed by 0x1105, or by a
        // second 0x1106, makes the result false.
        if (kAscTexts[i - 1].code >= kAscTexts[i].code)
            return false;
    }
    return true;
}
// The binary search in AscText depends on this order: a misplaced row could hide itself or its
// neighbours from the lookup without any error. New rows therefore go in by ASC and then by ASCQ.
static_assert(SortedAndUnique(), "the ASC/ASCQ table must be sorted and free of duplicates");
// Pins the number of rows, so one dropped or added by accident stops the build. Adding a row on
// purpose means raising this number as well.
static_assert(std::size(kAscTexts) == 255);

// One host adapter status with its text. StatusText scans these rows one after the other, so
// unlike the additional sense table their order does not affect the result.
struct StatusEntry
{
    uint8_t adapterStatus;
    const char* text;
};

// SRB_Status 04h: the host adapter statuses that ASPI defines.
constexpr StatusEntry kAdapterTexts[] = {
    {0x09, "COMMAND TIMEOUT"},   {0x0B, "SRB TIMEOUT"},  {0x0D, "MESSAGE REJECT"},
    {0x0E, "BUS RESET"},         {0x0F, "PARITY ERROR"}, {0x10, "REQUEST SENSE FAILED"},
    {0x11, "SELECTION TIMEOUT"}, {0x12, "DATA OVERRUN"}, {0x13, "UNEXPECTED BUS FREE"},
};

// Indexed directly by the four-bit sense key, so the 16 entries cover every possible index. A null
// entry marks a key without a text of its own: keys 9 and 12 fall back to the check condition text
// in SenseKeyText. Entry 0 is not read there, because key 0 is answered from the flag bits before
// the lookup.
constexpr const char* kSenseKeyTexts[16] = {
    nullptr,          "RECOVERED ERROR", "NOT READY",      "MEDIUM ERROR",
    "HARDWARE ERROR", "ILLEGAL REQUEST", "UNIT ATTENTION", "DATA PROTECT",
    "ERASE CHECK",    nullptr,           "COPYABORTED",    "ABORTED COMMAND",
    nullptr,          "VOLUME OVERFLOW", "MISCOMPARE",     "RESERVED",
};

// Serves both as a text and as a marker: SenseText compares the result of StatusText with it to
// decide whether to read the sense key. Any other status given the same words would take that
// route too.
constexpr const char* kCheckCondition = "CHECK CONDITION";

// Operation codes that fail routinely while drives and media are probed.
constexpr uint8_t kQuietOperations[] = {0x00, 0x01, 0x04, 0x12, 0x1B, 0x1E, 0x23, 0x35, 0x43,
                                        0x46, 0x51, 0x52, 0x55, 0x5A, 0x5C, 0xB6, 0xBB};

// Writes upper-case hexadecimal padded with zeros. The digits argument is a minimum width and not
// a limit: Hex(0x0A, 2) gives "0A", while Hex(0x123456, 5) gives all six digits, so a caller that
// needs a fixed width has to mask the value first.
std::string Hex(unsigned value, int digits)
{
    // A 32-bit value needs at most eight digits and the widths passed in are five or less, so 16
    // bytes hold the result and its terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

} // namespace

// Decides in stages: the request status first, the adapter status only under request status 0x04,
// and the target status only when the adapter status is zero. A nonzero adapter status therefore
// hides the target status: 0x04 with adapter 0x0E and target 0x08 gives "BUS RESET" and leaves
// busy false.
std::string StatusText(uint8_t srbStatus, uint8_t adapterStatus, uint8_t targetStatus, bool& busy)
{
    // Cleared before any return, so the caller gets a defined value on every path whatever the
    // variable held before.
    busy = false;
    switch (srbStatus) {
    // A pending request shares the empty text with a completed one, so an empty result does not
    // prove that the command has finished.
    case 0x00:
    case 0x01:
        return "";
    case 0x02:
    case 0x03:
        return "OPERATION ABORTED BY USER";
    case 0x04:
        if (adapterStatus == 0x00) {
            switch (targetStatus) {
            // A good target status under an error status is handled like a check condition, which
            // lets the sense bytes explain the failure.
            case 0x00:
            case 0x02:
                return kCheckCondition;
            case 0x08:
                // The only place that sets the flag. "TARGET QUEUE FULL" and "ASPI IS BUSY" are
                // returned with busy still false, so a caller that retries on the flag does not
                // retry on those.
                busy = true;
                return "TARGET BUSY";
            case 0x18:
                return "TARGET RESERVATION CONFLICT";
            case 0x28:
                return "TARGET QUEUE FULL";
            default:
                return "UNKNOWN";
            }
        }
        // An adapter status without a row ends in the "UNKNOWN" after the loop, and the target
        // status is not consulted for it.
        for (const auto& entry : kAdapterTexts) {
            if (entry.adapterStatus == adapterStatus)
                return entry.text;
        }
        return "UNKNOWN";
    case 0x80:
        return "INVALID REQUEST";
    case 0x81:
        return "INVALID HOST ADAPTER";
    case 0x82:
        return "NO DEVICE";
    case 0xE0:
        return "INVALID SRB";
    case 0xE1:
        return "BUFFER ALIGNMENT";
    case 0xE5:
        return "ASPI IS BUSY";
    case 0xE6:
        return "BUFFER TOO BIG";
    default:
        return "UNKNOWN";
    }
}

// Reads bytes 0 and 2 without a length to check against, so the caller must pass a valid pointer
// to at least three bytes.
std::string SenseKeyText(const uint8_t* sense)
{
    // A first byte of zero is taken to mean that no sense data was stored, and the result is the
    // empty text.
    if (sense[0] == 0)
        return "";
    // The top bit is the separate valid flag and not part of the response code, so 0xF0 has to
    // count as 0x70.
    const uint8_t responseCode = sense[0] & 0x7F;
    // 0x70 and 0x71 are the fixed-format codes for current and deferred errors. Descriptor-format
    // sense data, 0x72 and 0x73, keeps its key in another byte, so reading byte 2 there would give
    // a wrong text.
    if (responseCode != 0x70 && responseCode != 0x71)
        return "UNKNOWN";
    // The key shares its byte with flag bits in the upper half. For 0x23 the key is 3, "MEDIUM
    // ERROR", and the 0x20 flag is ignored, because the flags count only when the key is zero.
    const uint8_t key = sense[2] & 0x0F;
    if (key == 0) {
        // The first flag set wins, from the top bit down: 0x60 has both lower flags set and gives
        // "END OF MEDIA".
        if (sense[2] & 0x80)
            return "FILEMARK";
        if (sense[2] & 0x40)
            return "END OF MEDIA";
        if (sense[2] & 0x20)
            return "ILLEGAL LENGTH";
        return "NO ADDITIONAL SENSE INFORMATION";
    }
    return kSenseKeyTexts[key] ? kSenseKeyTexts[key] : kCheckCondition;
}

// Returns a pointer to a string literal, which the caller must not free and may keep. A null
// result is the normal answer for a pair that is not in the table, so it has to be tested before
// use.
const char* AscText(uint8_t asc, uint8_t ascq)
{
    const uint16_t code = Pair(asc, ascq);
    const auto* end = std::end(kAscTexts);
    // Finds the first row whose key is not below the code, which is either the match or the place
    // where it would stand. For 0x2C05, which has no row, the search stops at 0x2C06, and the
    // equality test below turns that into nullptr.
    const auto* it = std::lower_bound(std::begin(kAscTexts), end, code,
                                      [](const AscEntry& e, uint16_t c) { return e.code < c; });
    // The end test must come first: a code above the last row, such as 0x7400, yields the end
    // pointer, which must not be dereferenced.
    return it != end && it->code == code ? it->text : nullptr;
}

std::string AscTextOrNumbers(uint8_t asc, uint8_t ascq)
{
    if (const char* text = AscText(asc, ascq))
        return text;
    // std::to_string takes the bytes as int, so 0x04 and 0x05 come out as the digits "4,5" and not
    // as characters.
    return std::to_string(asc) + "," + std::to_string(ascq);
}

// Builds the text in two steps, a main part and an optional bracket. With request status 0x04,
// adapter 0, target 0x02, sense key 5, a nonzero byte 7 and the pair 0x24, 0x00 the result is
// "ILLEGAL REQUEST (INVALID FIELD IN CDB)".
SenseDescription SenseText(const SRB_ExecSCSICmd& request)
{
    SenseDescription result;
    // busy is filled through the reference while the text is returned, so both members come from
    // the same reading of the status bytes.
    result.text =
        StatusText(request.SRB_Status, request.SRB_HaStat, request.SRB_TargStat, result.busy);
    // Compares the characters, since one side is a std::string. Other status texts, such as "BUS
    // RESET", stay as they are.
    if (result.text == kCheckCondition)
        result.text = SenseKeyText(request.SenseArea);
    // Byte 7 of fixed-format sense data is the additional sense length, and zero means that bytes
    // 12 and 13 were not supplied. Without this test such a reply would gain a bracket made from
    // bytes the drive did not send.
    if (request.SenseArea[7] != 0)
        result.text += " (" + AscTextOrNumbers(request.SenseArea[12], request.SenseArea[13]) + ")";
    return result;
}

// Decides from the request status, the operation code and the additional sense pair, in that
// order, and changes nothing. DiagnosticLine does not repeat these tests, so a caller that wants
// the filtering has to ask here first.
bool DiagnosticLineDue(const SRB_ExecSCSICmd& request)
{
    if (request.SRB_Status == kSrbStatusPending || request.SRB_Status == kSrbStatusCompleted)
        return false;
    // The match is on the operation code alone, so a listed command stays quiet whatever the
    // reason for its failure.
    for (uint8_t quiet : kQuietOperations) {
        if (request.CDBByte[0] == quiet)
            return false;
    }
    // Drops the pair 0x04, 0x08, "LOGICAL UNIT NOT READY, LONG WRITE IN PROGRESS", for the
    // remaining commands too. Both bytes must match: 0x04 with 0x07 still gets its line.
    return !(request.SenseArea[12] == 0x04 && request.SenseArea[13] == 0x08);
}

// Assembles the line from the inside out, so the statements do not follow the order of the output.
// The finished line runs: name, operation code, flags and command length, address, status, buffer
// length, the other command bytes, the data after a bar, and the results after an equals sign.
std::string DiagnosticLine(const SRB_ExecSCSICmd& request, const CommandNameTable& names,
                           const std::string& lastErrorText)
{
    // The address part, with adapter and LUN in decimal and the target in hexadecimal. The mask
    // keeps the target to one digit, which Hex would not do by itself. A buffer length of 63504 is
    // shown as [0F810].
    std::string text = std::to_string(request.SRB_HaId) + ":" + Hex(request.SRB_Target & 0x0F, 1) +
                       ":" + std::to_string(request.SRB_Lun) + " <" + Hex(request.SRB_Status, 2) +
                       ">" + " [" + Hex(request.SRB_BufLen, 5) + "]";
    text = "(" + Hex(request.CDBByte[0], 2) + ") {" + Hex(request.SRB_Flags, 2) + "|" +
           Hex(request.SRB_CDBLen, 2) + "} - " + text + " ";
    // Starts at 1 because the operation code already stands in front. All 15 remaining bytes are
    // printed whatever SRB_CDBLen says, which keeps this column the same width for every command.
    for (int i = 1; i < 16; ++i)
        text += Hex(request.CDBByte[i], 2) + " ";
    // The name goes in front of what has been built so far, and the bar then marks where the
    // buffer bytes begin.
    text = names[request.CDBByte[0]] + " " + text + " |";
    if (request.SRB_BufPointer) {
        // Caps the dump at 256 bytes, since a transfer can be far longer, and stops earlier for a
        // short buffer so that nothing past its end is read. With a null buffer pointer the part
        // between the bar and the equals sign stays empty.
        const uint32_t shown = std::min<uint32_t>(256, request.SRB_BufLen);
        for (uint32_t i = 0; i < shown; ++i)
            text += Hex(request.SRB_BufPointer[i], 2) + " ";
    }
    // Sense bytes 0 and 2 are printed raw, so the valid flag and the flag bits that SenseKeyText
    // masks off can still be seen here. The caller's error text closes the line unchanged.
    return "<<< " + text + "= " + Hex(request.SRB_HaStat, 2) + " " + Hex(request.SRB_TargStat, 2) +
           " " + Hex(request.SenseArea[0], 2) + " " + Hex(request.SenseArea[2], 2) + " " +
           "ASC:" + Hex(request.SenseArea[12], 2) + ",ASQ:" + Hex(request.SenseArea[13], 2) + " " +
           lastErrorText;
}

} // namespace quillmere::drive
