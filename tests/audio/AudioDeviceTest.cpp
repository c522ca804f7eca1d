/*
 * Checks how drives are recognised, addressed and listed, without any hardware. The quirk lookup
 * and the burner defaults are plain calls with expected values. The device tests attach a
 * simulated ASPI layer built from lambdas: a command block goes from TSCSIDevice into the lambda,
 * which fills in status and data in place and notes the address it was sent to. The assertions
 * then compare those addresses with the device's own state.
 */
#include "audio/CueBurner.h"

#include <cstring>
#include <gtest/gtest.h>

namespace quillmere::audio {
namespace {

TEST(AudioDevice, DriveQuirksFromTheInquiryNames)
{
    // One row gives a vendor and product string and the five flags expected for them. Vendors are
    // blank-padded to 8 characters and products to 16, the field widths of a SCSI INQUIRY reply.
    // The padding counts: the DVR-104 row with 16 characters sets slowReady, while the same name
    // with 15 characters sets nothing.
    struct Case
    {
        const char* vendor;
        const char* product;
        bool underrun, linkSize, slow, slowModule, noImmediate;
    };
    const Case cases[] = {
        {"SONY    ", "CD-W512EB       ", true, false, false, false, false},
        {"YAMAHA  ", "CRX175E         ", false, true, false, false, false},
        {"SONY    ", "CD-RW  CRX800E  ", false, true, false, false, false},
        {"PIONEER ", "DVD-RW  DVR-104 ", false, false, true, false, false},
        {"PIONEER ", "DVD-RW  DVR-104", false, false, false, false, false}, // untrimmed only
        {"MATSHITA", "UJDA740 DVD/CDRW", false, false, false, true, false},
        {"TDK     ", "CDRW241040B     ", false, false, false, true, false},
        {"TD      ", "CDRW321040X     ", false, false, false, false, true},
        {"QUILLMRE", "VIRTUAL RECORDER", false, false, false, false, false},
    };
    for (const Case& c : cases) {
        // Names the product in a failure message, since the same five checks run for each row.
        SCOPED_TRACE(c.product);
        const DriveQuirks q = QuirksFor(c.vendor, c.product);
        EXPECT_EQ(q.assumeUnderrunProtection, c.underrun);
        EXPECT_EQ(q.linkSizeValid, c.linkSize);
        EXPECT_EQ(q.slowReady, c.slow);
        EXPECT_EQ(q.slowReadyModule, c.slowModule);
        EXPECT_EQ(q.noImmediateClose, c.noImmediate);
    }
}

TEST(AudioDevice, CacheSizeIsWholeMebibytesOfAtLeastTwo)
{
    TCueBurner burner;
    // The default is 4 MiB. A request is cut down to whole mebibytes and raised to 2 MiB if it is
    // smaller: 1000000 becomes 2097152, and 5500000 (about 5.2 MiB) becomes 5 * 1048576 = 5242880.
    EXPECT_EQ(burner.CacheSize(), 4194304);
    burner.SetCacheSize(1000000);
    EXPECT_EQ(burner.CacheSize(), 2097152);
    burner.SetCacheSize(5500000);
    EXPECT_EQ(burner.CacheSize(), 5242880);
    EXPECT_STREQ(TCueBurner::Version(), "1.20.0");
    EXPECT_EQ(burner.WriteMethod, TWriteMethod::wmTAO);
    EXPECT_TRUE(burner.UnderrunProtection);
    EXPECT_EQ(burner.GetCacheFill(), 0);
}

// An ASPI layer that answers INQUIRY for every address with a CD/DVD device and remembers
// where the commands went: enough to see how identifiers are parsed.
struct AddressRecorder
{
    // Addresses as "adapter:target:lun", in the order the INQUIRY commands arrived; other commands
    // leave no entry.
    std::vector<std::string> addresses;
    uint32_t Send(void* block)
    {
        auto* bytes = static_cast<uint8_t*>(block);
        // Blocks other than SCSI commands are only marked completed in byte 1, with no data filled
        // in.
        if (bytes[0] != drive::kSrbCommandExecute) {
            bytes[1] = drive::kSrbStatusCompleted;
            return drive::kSrbStatusCompleted;
        }
        auto* request = static_cast<SRB_ExecSCSICmd*>(block);
        // 0x12 is the INQUIRY opcode. The reply is blank text with device type 5 (CD/DVD) in its
        // first byte, so the blanks must be written before the type.
        if (request->CDBByte[0] == 0x12) {
            addresses.push_back(std::to_string(request->SRB_HaId) + ":" +
                                std::to_string(request->SRB_Target) + ":" +
                                std::to_string(request->SRB_Lun));
            std::memset(request->SRB_BufPointer, ' ', request->SRB_BufLen);
            request->SRB_BufPointer[0] = 5;
            request->SRB_Status = drive::kSrbStatusCompleted;
        } else {
            // Other SCSI commands fail, so a selection that still succeeds in these tests got what
            // it needs from INQUIRY.
            request->SRB_Status = drive::kSrbStatusError;
        }
        return request->SRB_Status;
    }
};

TEST(AudioDevice, SelectsTheAddressTheIdentifierNames)
{
    AddressRecorder recorder;
    TSCSIDevice device;
    std::vector<std::string> debug;
    device.OnDebugMessage = [&](const std::string& text, uint8_t) { debug.push_back(text); };
    device.AttachAspi(
        drive::MakeAspiInterface(
            "test", [] { return 0x0101u; }, [&](void* block) { return recorder.Send(block); }),
        false);
    // Drops whatever attaching has already recorded, so that the entries checked below come from
    // SelectDevice alone.
    recorder.addresses.clear();
    device.SelectDevice("1:0:0,E: VENDOR  PRODUCT         1.00");
    EXPECT_EQ(device.HostAdapter(), 1);
    EXPECT_EQ(device.Target(), 0);
    EXPECT_EQ(device.Lun(), 0);
    EXPECT_EQ(device.DeviceType(), 5);
    // Calling back() on an empty vector is undefined, so the test has to stop here if no INQUIRY
    // was sent.
    ASSERT_FALSE(recorder.addresses.empty());
    EXPECT_EQ(recorder.addresses.back(), "1:0:0");

    // A two-digit adapter and a non-zero target and LUN show that the fields are read as whole
    // numbers and not mixed up; the text after the comma is no part of the address.
    device.SelectDevice("12:1:7,sr0: X");
    EXPECT_EQ(recorder.addresses.back(), "12:1:7");
    EXPECT_EQ(device.HostAdapter(), 12);
    EXPECT_EQ(device.Lun(), 7);

    // Too few fields, fields that are not numbers, and the wrong separator. The device was on
    // 12:1:7 before, so the checks also show that a rejected identifier drops the earlier
    // selection instead of keeping it.
    for (const char* bad : {"1:0", "x:y:z,E:", "1;0;0,E:"}) {
        SCOPED_TRACE(bad);
        // Cleared on each pass because the comparison below expects exactly one message.
        debug.clear();
        device.SelectDevice(bad);
        EXPECT_EQ(device.HostAdapter(), kNoAddress);
        EXPECT_EQ(device.DeviceType(), kNoDeviceType);
        EXPECT_TRUE(device.DeviceID().empty());
        EXPECT_EQ(debug, std::vector<std::string>{"INVALID DEVICE ID / NOT A CD OR DVD DRIVE"});
    }
    debug.clear();
    device.SelectDevice("");
    EXPECT_TRUE(debug.empty()) << "an empty identifier is not reported";
    // With no device selected, the ready test reports false and a command returns kStatusNoDevice.
    EXPECT_EQ(device.TestUnitReady() ? 1 : 0, 0);
    EXPECT_EQ(device.ExecSCSICommand(drive::cdb::TestUnitReady(), 0x40, nullptr, 0, 5000),
              kStatusNoDevice);
}

TEST(AudioDevice, ListsEveryLunAndMarksWriteOnceDevices)
{
    // Declared before the device so that it is destroyed after it; the lambda below holds it by
    // reference.
    AddressRecorder recorder;
    TSCSIDevice device;
    device.AttachAspi(drive::MakeAspiInterface(
                          "test", [] { return 0x0101u; },
                          [&](void* block) {
                              auto* bytes = static_cast<uint8_t*>(block);
                              if (bytes[0] == 0) { // host-adapter inquiry: one adapter
                                  // Answered here and not by the recorder, which would leave the
                                  // adapter count in byte 8 unset and give the scan nothing to go
                                  // through.
                                  bytes[1] = 1;
                                  bytes[8] = 1;
                                  return 1u;
                              }
                              if (bytes[0] != drive::kSrbCommandExecute) {
                                  return recorder.Send(block);
                              }
                              auto* request = static_cast<SRB_ExecSCSICmd*>(block);
                              // The recorder must run first: it overwrites the whole buffer and
                              // sets type 5, which would undo the type chosen below.
                              const uint32_t status = recorder.Send(block);
                              // Only 0:3:7 (a CD drive) and 0:5:0 (write-once) are there.
                              const bool cd = request->SRB_Target == 3 && request->SRB_Lun == 7;
                              const bool worm = request->SRB_Target == 5 && request->SRB_Lun == 0;
                              if (request->CDBByte[0] == 0x12 && (cd || worm)) {
                                  request->SRB_BufPointer[0] = cd ? 5 : 4;
                              } else if (request->CDBByte[0] == 0x12) {
                                  // By the SCSI standard 0x7F means that no device is present at
                                  // this LUN. The command still completes without an error, so the
                                  // scan has to judge by the type byte and not by the status.
                                  request->SRB_BufPointer[0] = 0x7F;
                              }
                              return status;
                          }),
                      false);
    ASSERT_EQ(device.DeviceList().size(), 2u);
    // rfind with position 0 matches only at the start, so this is a prefix test. LUN 7 is found
    // only if the scan goes on past empty LUNs.
    EXPECT_EQ(device.DeviceList()[0].rfind("0:3:7,", 0), 0u);
    EXPECT_EQ(device.DeviceList()[1].rfind("0:5:0,", 0), 0u);
    EXPECT_NE(device.DeviceList()[1].find(" (not supported)"), std::string::npos);
    // A list entry serves as an identifier as it stands, including its " (not supported)" mark.
    device.SelectDevice(device.DeviceList()[1]);
    EXPECT_EQ(device.DeviceType(), 4) << "a write-once device can be selected";
}

} // namespace
} // namespace quillmere::audio
