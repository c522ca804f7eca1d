// Drive answers are outside data: a drive (or a library posing as one) can send anything. The
// input is a stream of answers; each command takes the next one (a status byte, then answer and
// sense bytes), and every medium and capability query of the device object runs on them.

#include "drive/ScsiDevice.h"
#include "drive/SenseText.h"

#include <cstdint>
#include <cstring>
#include <span>

using namespace quillmere::drive;

namespace {

class NullPlatform final : public PassThroughPlatform
{
public:
    std::vector<std::string> ListOpticalDrives() override { return {}; }
    int Open(const std::string&, bool, int& osError) override
    {
        osError = 2;
        return -1;
    }
    void Close(int) override {}
    bool GetAddress(int, ScsiAddress&, int&) override { return false; }
    PassThroughOutcome Execute(int, const PassThroughCommand&) override { return {}; }
};

struct AnswerStream
{
    std::span<const uint8_t> data;
    size_t position = 0;

    uint8_t Byte() { return position < data.size() ? data[position++] : 0; }

    uint32_t Send(void* block)
    {
        auto* bytes = static_cast<uint8_t*>(block);
        if (bytes[0] == kSrbCommandHostAdapterInquiry) {
            static_cast<SRB_HAInquiry*>(block)->HA_Count = 1;
            return bytes[1] = kSrbStatusCompleted;
        }
        if (bytes[0] != kSrbCommandExecute)
            return bytes[1] = kSrbStatusError;
        auto* r = static_cast<SRB_ExecSCSICmd*>(block);
        if (r->SRB_Target != 0 || r->SRB_Lun != 0)
            return r->SRB_Status = kSrbStatusNoDevice;
        const uint8_t control = Byte();
        if (r->CDBByte[0] == 0x12 && r->SRB_BufPointer && r->SRB_BufLen) {
            r->SRB_BufPointer[0] = 0x05; // stay a CD/DVD drive so the queries run
            return r->SRB_Status = kSrbStatusCompleted;
        }
        if ((r->SRB_Flags & kSrbFlagDataIn) && r->SRB_BufPointer) {
            const size_t count = std::min<size_t>(r->SRB_BufLen, Byte() * 4u);
            for (size_t i = 0; i < count; ++i)
                r->SRB_BufPointer[i] = Byte();
        }
        if (control & 0x01) {
            for (auto& byte : r->SenseArea)
                byte = Byte();
            r->SRB_TargStat = Byte();
            r->SRB_HaStat = Byte();
            // Any final status; a pending one would be waited for as long as a drive may work.
            const uint8_t status = (control & 0x02) ? Byte() : kSrbStatusError;
            return r->SRB_Status = status == kSrbStatusPending ? kSrbStatusError : status;
        }
        return r->SRB_Status = kSrbStatusCompleted;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AnswerStream stream{std::span<const uint8_t>(data, size)};
    DriveBackends backends{std::make_shared<NullPlatform>(),
                           [&stream](const std::string&) -> quillmere::Result<AspiInterface> {
                               return MakeAspiInterface(
                                   "fuzz", [] { return uint32_t(0x0101); },
                                   [&stream](void* block) { return stream.Send(block); });
                           }};
    TSCSIDevice device(std::move(backends));
    if (!device.InitializeDevice(true, "fuzz", "") || !device.SelectDrive(0))
        return 0;
    const TMediaType type = device.GetMediaType();
    device.IsErasable();
    device.IsDiscWritable();
    device.GetFreeBlocks();
    device.GetDiscCapacity();
    device.GetSessionCount();
    device.GetLastTrackNumber();
    device.ReadVolumeSize();
    device.ReadBufferCapacity();
    device.SetWriteParameters(true, true, type, true);
    for (uint8_t number = 0; number < 50; ++number)
        device.GetCapability(number);

    SRB_ExecSCSICmd block;
    std::memset(&block, 0, sizeof block);
    for (auto& byte : block.SenseArea)
        byte = stream.Byte();
    block.SRB_Status = stream.Byte();
    block.SRB_HaStat = stream.Byte();
    block.SRB_TargStat = stream.Byte();
    block.CDBByte[0] = stream.Byte();
    CommandNameTable names;
    FillCommandNames(names, true);
    const std::string text = SenseText(block).text;
    DiagnosticLine(block, names, text);
    return 0;
}
