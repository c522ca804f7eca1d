// Feeds the virtual recorder sequences of commands from the input: whatever a host sends, the
// drive answers with a status and never reads or writes outside the buffers it was given.
//
// Input: byte 0 picks the medium; then records of a 12-byte CDB, a 16-bit big-endian data
// length (at most 65535) and, for a command that sends data, that many bytes.

#include "drive/RequestBlock.h"
#include "vdrive/VirtualRecorder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace quillmere::vdrive;

namespace {

VirtualRecorder& Recorder()
{
    static std::unique_ptr<VirtualRecorder> recorder = [] {
        char pattern[] = "/tmp/vdrive-fuzz-XXXXXX";
        const char* folder = ::mkdtemp(pattern);
        auto opened = VirtualRecorder::Open(folder ? folder : "/tmp/vdrive-fuzz");
        if (!opened)
            std::abort();
        (void)(*opened)->SetProgressPolls(1);
        return std::move(*opened);
    }();
    return *recorder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    VirtualRecorder& recorder = Recorder();
    const auto media = AllMedia();
    const auto& medium = media[data[0] % media.size()];
    (void)recorder.Insert(medium.kind, (data[0] / media.size()) % 2 == 1);
    size_t offset = 1;
    while (offset + 14 <= size) {
        SRB_ExecSCSICmd block{};
        block.SRB_Cmd = quillmere::drive::kSrbCommandExecute;
        block.SRB_CDBLen = 12;
        block.SRB_SenseLen = 24;
        std::memcpy(block.CDBByte, data + offset, 12);
        const size_t length = size_t(data[offset + 12]) << 8 | data[offset + 13];
        offset += 14;
        // A buffer of exactly the announced length, so that the sanitizer sees any overrun.
        std::vector<uint8_t> buffer(length);
        const bool sends = (block.CDBByte[0] & 0x0F) == 0x0A || block.CDBByte[0] == 0x04 ||
                           block.CDBByte[0] == 0x15 || block.CDBByte[0] == 0x55 ||
                           block.CDBByte[0] == 0x5D || block.CDBByte[0] == 0xB6 ||
                           block.CDBByte[0] == 0xBF;
        if (sends) {
            const size_t available = std::min(length, size - offset);
            if (available > 0)
                std::memcpy(buffer.data(), data + offset, available);
            offset += available;
        }
        block.SRB_Flags = sends ? 0x50 : 0x48;
        block.SRB_BufLen = uint32_t(length);
        block.SRB_BufPointer = buffer.empty() ? nullptr : buffer.data();
        const uint32_t status = recorder.SendCommand(&block);
        if (status != block.SRB_Status || (status != 1 && status != 4))
            std::abort();
    }
    return 0;
}
