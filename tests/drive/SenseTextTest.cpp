// Status, sense-key and additional-sense texts, and the diagnostic line.

#include "drive/SenseText.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace quillmere::drive;

namespace {

// Checks how a finished SRB_ExecSCSICmd is put into words, with no drive involved: Block builds
// one by hand and the tests pass it to the text functions. SenseText is tried over SRB, adapter,
// target and sense codes, AscText on pairs of codes alone. DiagnosticLine joins the block with a
// filled CommandNameTable and the text from SenseText, so its test prepares both first;
// DiagnosticLineDue separately tells whether a result gets such a line.
SRB_ExecSCSICmd Block(uint8_t status, uint8_t adapter, uint8_t target, uint8_t sense0,
                      uint8_t sense2, uint8_t additionalLength, uint8_t asc, uint8_t ascq)
{
    SRB_ExecSCSICmd b;
    // The diagnostic line prints CDB bytes that no parameter sets, so they must start as zero.
    std::memset(&b, 0, sizeof b);
    b.SRB_Status = status;
    b.SRB_HaStat = adapter;
    b.SRB_TargStat = target;
    b.SenseArea[0] = sense0;
    b.SenseArea[2] = sense2;
    b.SenseArea[7] = additionalLength;
    b.SenseArea[12] = asc;
    b.SenseArea[13] = ascq;
    return b;
}

TEST(SenseText, FailedCommandTexts)
{
    struct Case
    {
        SRB_ExecSCSICmd block;
        const char* text;
        // Expected only for target status 08h; the SRB status E5h row reads "ASPI IS BUSY" and
        // still expects false.
        bool busy;
    };
    // The first three rows change one sense byte at a time: with additional length 10 the pair
    // 24h/00h is added in brackets, with 0 it is left out, and with 00h instead of 70h in byte 0
    // the sense key text goes too. A pair without a text appears as decimal numbers, 2Ch/05h as
    // (44,5).
    const std::vector<Case> cases = {
        {Block(0x04, 0, 0x02, 0x70, 0x05, 10, 0x24, 0x00), "ILLEGAL REQUEST (INVALID FIELD IN CDB)",
         false},
        {Block(0x04, 0, 0x02, 0x70, 0x05, 0, 0x24, 0x00), "ILLEGAL REQUEST", false},
        {Block(0x04, 0, 0x02, 0x00, 0x05, 0, 0x24, 0x00), "", false},
        {Block(0x04, 0, 0x02, 0x00, 0x05, 10, 0x3A, 0x00), " (MEDIUM NOT PRESENT)", false},
        {Block(0x04, 0, 0x02, 0x70, 0x03, 10, 0x0C, 0x09),
         "MEDIUM ERROR (WRITE ERROR - LOSS OF STREAMING)", false},
        {Block(0x04, 0, 0x02, 0x71, 0x02, 10, 0x04, 0x08),
         "NOT READY (LOGICAL UNIT NOT READY, LONG WRITE IN PROGRESS)", false},
        {Block(0x04, 0, 0x02, 0x70, 0x05, 10, 0x2C, 0x05), "ILLEGAL REQUEST (44,5)", false},
        {Block(0x04, 0, 0x02, 0x70, 0x09, 0, 0, 0), "CHECK CONDITION", false},
        {Block(0x04, 0, 0x02, 0x72, 0x05, 0, 0, 0), "UNKNOWN", false},
        {Block(0x04, 0, 0x02, 0x70, 0x80, 0, 0, 0), "FILEMARK", false},
        {Block(0x04, 0, 0x02, 0x70, 0x40, 0, 0, 0), "END OF MEDIA", false},
        {Block(0x04, 0, 0x02, 0x70, 0x20, 0, 0, 0), "ILLEGAL LENGTH", false},
        {Block(0x04, 0, 0x02, 0x70, 0x00, 0, 0, 0), "NO ADDITIONAL SENSE INFORMATION", false},
        {Block(0x04, 0, 0x08, 0x70, 0x05, 0, 0, 0), "TARGET BUSY", true},
        {Block(0x04, 0, 0x18, 0, 0, 0, 0, 0), "TARGET RESERVATION CONFLICT", false},
        {Block(0x04, 0x09, 0x00, 0, 0, 0, 0, 0), "COMMAND TIMEOUT", false},
        {Block(0x04, 0x11, 0x00, 0, 0, 0, 0, 0), "SELECTION TIMEOUT", false},
        {Block(0x04, 0x20, 0x00, 0, 0, 0, 0, 0), "UNKNOWN", false},
        {Block(0xE5, 0, 0x02, 0x70, 0x05, 0, 0, 0), "ASPI IS BUSY", false},
        {Block(0x82, 0, 0, 0, 0, 0, 0, 0), "NO DEVICE", false},
        {Block(0x02, 0, 0, 0, 0, 0, 0, 0), "OPERATION ABORTED BY USER", false},
        {Block(0x77, 0, 0, 0, 0, 0, 0, 0), "UNKNOWN", false},
    };
    for (const auto& c : cases) {
        const SenseDescription description = SenseText(c.block);
        EXPECT_EQ(description.text, c.text);
        EXPECT_EQ(description.busy, c.busy) << c.text;
    }
}

TEST(SenseText, AdditionalSenseTable)
{
    EXPECT_STREQ(AscText(0x04, 0x02), "LOGICAL UNIT NOT READY, INITIALIZING CMD. REQUIRED");
    EXPECT_STREQ(AscText(0x18, 0x01), "RECOVERED DATA WITH ERROR CORR. & RETRIES APPLIED");
    EXPECT_STREQ(AscText(0x00, 0x00), "NO ADDITIONAL SENSE INFORMATION");
    EXPECT_STREQ(AscText(0x73, 0x06), "RMA/PMA IS ALMOST FULL");
    EXPECT_STREQ(AscText(0x5D, 0xFF), "FAILURE PREDICTION THRESHOLD EXCEEDED (FALSE)");
    EXPECT_STREQ(AscText(0x30, 0x10), "MEDIUM NOT FORMATTED");
    // The same pair that the table of failed commands expects as "44,5": a null result is what
    // makes room for the numbers.
    EXPECT_EQ(AscText(0x2C, 0x05), nullptr);
    EXPECT_EQ(AscText(0x04, 0x05), nullptr);
    EXPECT_EQ(AscText(0xFF, 0xFF), nullptr);
    EXPECT_EQ(AscTextOrNumbers(0x04, 0x05), "4,5");
}

TEST(SenseText, DiagnosticLineOfAFailedWrite)
{
    CommandNameTable names;
    // With true, a code without a name such as FFh gets its own hex digits; the default leaves
    // such entries empty.
    FillCommandNames(names, true);
    uint8_t data[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    SRB_ExecSCSICmd b = Block(0x04, 0, 0x02, 0x70, 0x03, 10, 0x0C, 0x09);
    b.SRB_HaId = 1;
    b.SRB_Target = 0x0B;
    b.SRB_Lun = 0;
    b.SRB_Flags = 0x50;
    b.SRB_CDBLen = 10;
    b.SRB_BufLen = 4;
    b.SRB_BufPointer = data;
    b.CDBByte[0] = 0x2A;
    b.CDBByte[5] = 0x10;
    b.CDBByte[8] = 0x01;
    EXPECT_TRUE(DiagnosticLineDue(b));
    const std::string text = SenseText(b).text;
    // The opcode stands in brackets and CDB bytes 1 to 15 follow later, so byte 5 (10h) is the
    // fifth of them. {50|0A} is flags and CDB length, 1:B:0 is adapter, target and LUN in hex, and
    // "00 02 70 03" is adapter status, target status and sense bytes 0 and 2.
    EXPECT_EQ(DiagnosticLine(b, names, text),
              "<<< WRITE (10)             (2A) {50|0A} - 1:B:0 <04> [00004] "
              "00 00 00 00 10 00 00 01 00 00 00 00 00 00 00  |DE AD BE EF = 00 02 70 03 "
              "ASC:0C,ASQ:09 MEDIUM ERROR (WRITE ERROR - LOSS OF STREAMING)");
    EXPECT_EQ(names[0xFF], "FF");
    EXPECT_EQ(names[0x00], "TEST UNIT READY       ");

    SRB_ExecSCSICmd probe = b;
    probe.CDBByte[0] = 0x46; // fails routinely while probing
    EXPECT_FALSE(DiagnosticLineDue(probe));
    // A write refused with 2/04/08, long write in progress, gets no line, although the same opcode
    // failing with 3/0C/09 does.
    SRB_ExecSCSICmd longWrite = Block(0x04, 0, 0x02, 0x70, 0x02, 10, 0x04, 0x08);
    longWrite.CDBByte[0] = 0x2A;
    EXPECT_FALSE(DiagnosticLineDue(longWrite));
    // Changed last, because probe was copied from b and needs the failed status. The old sense
    // bytes are still in the block, and the completed status alone must suppress the line.
    b.SRB_Status = kSrbStatusCompleted;
    EXPECT_FALSE(DiagnosticLineDue(b));
}

TEST(CommandNames, DataRecorderTableLeavesUnnamedCodesEmpty)
{
    CommandNameTable names;
    FillCommandNames(names);
    EXPECT_EQ(names[0xBF], "SEND DVD STRUCTURE    ");
    EXPECT_EQ(names[0x02], "");
    int named = 0;
    for (const auto& name : names) {
        if (!name.empty()) {
            ++named;
            // Names are padded with spaces so that the columns after them line up: "SEND DVD
            // STRUCTURE" has 18 characters and gets 4 spaces.
            EXPECT_EQ(name.size(), kCommandNameWidth);
        }
    }
    EXPECT_EQ(named, 51);
}

} // namespace
