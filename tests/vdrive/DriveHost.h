/*
 * Builds SCSI commands for tests and hands back each outcome as a self-contained value. The named
 * methods encode a command block and go through Send or SendOut, which prepare the buffer and the
 * transfer direction; Run then fills a fresh request block, submits it and copies status, sense
 * and data into a Reply. No state is kept between commands on the host side, so what carries over
 * from one call to the next lives in the recorder. A test normally makes the temporary folder
 * first, opens a recorder on it and wraps that in a host, since each step borrows from the one
 * before.
 */
#pragma once
// A test host that talks to the virtual recorder the way the drive layer does: one request
// block per command through SendCommand, answers and sense read back from the block.

#include "SensePrinting.h"
#include "drive/RequestBlock.h"
#include "vdrive/Sense.h"
#include "vdrive/VirtualRecorder.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vdrive_test {

using quillmere::vdrive::Sense;
using quillmere::vdrive::VirtualRecorder;

// A folder of its own for each test, removed at the end.
class TemporaryFolder
{
public:
    TemporaryFolder()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vdrive-test-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs a writable string. On
        // failure it returns null and m_path stays empty, which the destructor takes as nothing to
        // remove.
        char* made = ::mkdtemp(pattern.data());
        if (made)
            m_path = made;
    }
    ~TemporaryFolder()
    {
        // The error_code overload reports a failed removal here instead of throwing out of a
        // destructor.
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

struct Reply
{
    uint8_t status = 0;
    uint8_t targetStatus = 0;
    Sense sense;
    std::vector<uint8_t> data;

    bool Good() const { return status == quillmere::drive::kSrbStatusCompleted; }
    // Reads big-endian, the byte order of SCSI answers: 00 01 02 03 gives 0x00010203. An offset
    // too near the end makes at() throw, which fails the test.
    uint32_t U32(size_t offset) const
    {
        return uint32_t(data.at(offset)) << 24 | uint32_t(data.at(offset + 1)) << 16 |
               uint32_t(data.at(offset + 2)) << 8 | data.at(offset + 3);
    }
    uint16_t U16(size_t offset) const
    {
        return uint16_t(data.at(offset) << 8 | data.at(offset + 1));
    }
};

class DriveHost
{
public:
    explicit DriveHost(VirtualRecorder& recorder) : m_recorder(recorder) {}

    // dataIn sizes the zero-filled buffer and does not alter the command, so it has to agree with
    // the allocation length written in cdb. The reply keeps this full size even when the drive
    // answers with less.
    Reply Send(std::initializer_list<uint8_t> cdb, uint32_t dataIn = 0)
    {
        std::vector<uint8_t> buffer(dataIn);
        return Run(cdb, buffer, quillmere::drive::kSrbFlagDataIn);
    }
    Reply SendOut(std::initializer_list<uint8_t> cdb, std::span<const uint8_t> data)
    {
        std::vector<uint8_t> buffer(data.begin(), data.end());
        return Run(cdb, buffer, quillmere::drive::kSrbFlagDataOut);
    }

    Reply TestUnitReady() { return Send({0x00, 0, 0, 0, 0, 0}); }
    Reply Inquiry() { return Send({0x12, 0, 0, 0, 0x40, 0}, 64); }
    Reply DiscInformation() { return Send({0x51, 0, 0, 0, 0, 0, 0, 0, 64, 0}, 64); }
    Reply TrackInformation(uint8_t number)
    {
        return Send({0x52, 0x01, 0, 0, 0, number, 0, 0, 48, 0}, 48);
    }
    // The allocation length bytes 0x03 0x24 are 804, the same as the buffer size; change both
    // together.
    Reply Toc(uint8_t format, bool msf = false, uint8_t start = 0)
    {
        return Send({0x43, uint8_t(msf ? 0x02 : 0), format, 0, 0, 0, start, 0x03, 0x24, 0}, 804);
    }
    Reply Configuration(uint16_t feature, uint8_t requestType = 2)
    {
        return Send(
            {0x46, requestType, uint8_t(feature >> 8), uint8_t(feature), 0, 0, 0, 0x04, 0x00, 0},
            1024);
    }
    // The current profile sits in bytes 6 and 7 of the configuration header. Good() is not checked
    // here, so a test that cares about failure should call Configuration itself.
    uint16_t CurrentProfile() { return Configuration(0).U16(6); }
    Reply FormatCapacities() { return Send({0x23, 0, 0, 0, 0, 0, 0, 0, 0x7C, 0}, 124); }
    Reply ReadCapacity() { return Send({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8); }
    Reply Write(int32_t address, uint16_t blocks, std::span<const uint8_t> data)
    {
        // Going through unsigned keeps the two's complement bits of a negative address: -150 is
        // sent as FF FF FF 6A.
        const uint32_t a = uint32_t(address);
        return SendOut({0x2A, 0, uint8_t(a >> 24), uint8_t(a >> 16), uint8_t(a >> 8), uint8_t(a), 0,
                        uint8_t(blocks >> 8), uint8_t(blocks), 0},
                       data);
    }
    Reply Read(int32_t address, uint16_t blocks)
    {
        const uint32_t a = uint32_t(address);
        return Send({0x28, 0, uint8_t(a >> 24), uint8_t(a >> 16), uint8_t(a >> 8), uint8_t(a), 0,
                     uint8_t(blocks >> 8), uint8_t(blocks), 0},
                    uint32_t(blocks) * 2048);
    }
    // The immediate flag asks for an answer before the work has finished. Its bit differs by
    // command: 0x02 here, 0x01 in Close, 0x10 in Blank.
    Reply SynchronizeCache(bool immediate = false)
    {
        return Send({0x35, uint8_t(immediate ? 0x02 : 0), 0, 0, 0, 0, 0, 0, 0, 0});
    }
    Reply Close(uint8_t function, uint16_t number, bool immediate = false)
    {
        return Send({0x5B, uint8_t(immediate ? 1 : 0), function, 0, uint8_t(number >> 8),
                     uint8_t(number), 0, 0, 0, 0});
    }
    Reply Format(std::span<const uint8_t> list) { return SendOut({0x04, 0x11, 0, 0, 0, 0}, list); }
    Reply Blank(uint8_t type, bool immediate)
    {
        return Send({0xA1, uint8_t((immediate ? 0x10 : 0) | type), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    }
    Reply ModeSense(uint8_t page) { return Send({0x5A, 0, page, 0, 0, 0, 0, 0x02, 0x00, 0}, 512); }
    // Reads page 05h, lets change edit it and sends it back as the drive returned it.
    Reply EditWriteParameters(const std::function<void(std::span<uint8_t>)>& change)
    {
        Reply sensed = ModeSense(0x05);
        if (!sensed.Good())
            return sensed;
        // Eight header bytes, two bytes of page code and page length, then the length held in byte
        // 9: a value of 50 gives 60 bytes. This counts on no block descriptors between header and
        // page.
        const size_t length = 8 + 2 + sensed.data[9];
        std::vector<uint8_t> list(sensed.data.begin(), sensed.data.begin() + long(length));
        // The callback sees the page without the header, so its index 0 is the page code.
        change(std::span(list).subspan(8));
        return SendOut({0x55, 0x10, 0, 0, 0, 0, 0, uint8_t(length >> 8), uint8_t(length), 0}, list);
    }

    VirtualRecorder& Recorder() { return m_recorder; }

private:
    Reply Run(std::initializer_list<uint8_t> cdb, std::vector<uint8_t>& buffer, uint8_t direction)
    {
        SRB_ExecSCSICmd block{};
        block.SRB_Cmd = quillmere::drive::kSrbCommandExecute;
        // With an empty buffer no direction bit is set, and the pointer below is null.
        block.SRB_Flags =
            uint8_t((buffer.empty() ? 0 : direction) | quillmere::drive::kSrbFlagEventNotify);
        block.SRB_BufLen = uint32_t(buffer.size());
        block.SRB_BufPointer = buffer.empty() ? nullptr : buffer.data();
        block.SRB_SenseLen = quillmere::drive::kSenseLength;
        block.SRB_CDBLen = uint8_t(cdb.size());
        std::copy(cdb.begin(), cdb.end(), block.CDBByte);
        Reply reply;
        const uint32_t returned = m_recorder.SendCommand(&block);
        // The call's return value and the status left in the block must match; a mismatch fails
        // the test but the reply is still built.
        EXPECT_EQ(returned, block.SRB_Status);
        reply.status = block.SRB_Status;
        reply.targetStatus = block.SRB_TargStat;
        // Key, code and qualifier come from bytes 2, 12 and 13 of fixed-format sense. The mask
        // drops the flag bits above the key.
        reply.sense =
            Sense{uint8_t(block.SenseArea[2] & 0x0F), block.SenseArea[12], block.SenseArea[13]};
        reply.data = std::move(buffer);
        return reply;
    }

    VirtualRecorder& m_recorder;
};

// Blocks whose bytes tell their address, so that a read-back shows where each block went.
inline std::vector<uint8_t> Pattern(int32_t first, uint32_t blocks, uint32_t blockSize = 2048,
                                    uint8_t salt = 0)
{
    // Each byte is (address * 7 + offset + salt) modulo 256: address 2, offset 3, salt 0 gives 17.
    // Addresses 256 apart repeat the same bytes; a different salt tells a rewrite from the first
    // write.
    std::vector<uint8_t> data(size_t(blocks) * blockSize);
    for (uint32_t b = 0; b < blocks; ++b)
        for (uint32_t i = 0; i < blockSize; ++i)
            data[size_t(b) * blockSize + i] = uint8_t((first + int32_t(b)) * 7 + i + salt);
    return data;
}

inline std::unique_ptr<VirtualRecorder> OpenRecorder(const TemporaryFolder& folder)
{
    auto opened = VirtualRecorder::Open(folder.Path());
    // EXPECT does not stop the test, so a failed open goes on to return null and the caller must
    // check before use.
    EXPECT_TRUE(opened.Ok());
    return opened ? std::move(*opened) : nullptr;
}

} // namespace vdrive_test
