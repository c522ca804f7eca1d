// The MMC commands of the device object: one fresh request block per command.

#include "common/ByteReader.h"
#include "drive/ScsiDevice.h"

#include <algorithm>
#include <cstring>

namespace quillmere::drive {

namespace {

// Run uses the data-in flag to decide whether to clear the buffer, so the direction chosen here
// must match the command.
constexpr uint8_t kNoData = kSrbFlagEventNotify;
constexpr uint8_t kDataIn = kSrbFlagEventNotify | kSrbFlagDataIn;
constexpr uint8_t kDataOut = kSrbFlagEventNotify | kSrbFlagDataOut;
constexpr uint32_t kSectorSize = 2048;

// The request block has one non-const pointer for both directions. This is used only with data-out
// commands, where the buffer is the source.
uint8_t* Mutable(std::span<const uint8_t> data)
{
    return const_cast<uint8_t*>(data.data());
}

} // namespace

// After the jump to offset 8 each read advances four bytes, so the fields come from offsets 8, 12,
// 16, 20, 24 and 28. The order of these lines is therefore the layout itself.
void TTrackInfo::Decode()
{
    ByteReader r(raw);
    DataLength = r.At(0).U16Be();
    TrackStart = r.At(8).U32Be();
    NextWritableAddress = r.U32Be();
    FreeBlocks = r.U32Be();
    FixedPacketSize = r.U32Be();
    TrackSize = r.U32Be();
    LastRecordedAddress = r.U32Be();
}

// Common path of the commands below. It relies on the caller having checked that the buffer holds
// length bytes, and returns the raw status so that each command can decide whether pending counts
// as success.
uint8_t TSCSIDevice::Run(const Cdb& cdb, uint8_t flags, uint8_t* buffer, uint32_t length)
{
    SRB_ExecSCSICmd request;
    std::memset(&request, 0, sizeof request);
    request.SRB_Flags = flags;
    request.SRB_CDBLen = cdb.length;
    request.SRB_BufLen = length;
    request.SRB_BufPointer = buffer;
    std::copy_n(cdb.bytes.begin(), std::min<size_t>(cdb.length, 16), request.CDBByte);
    // Answers are taken from a cleared buffer, so that bytes a drive did not send never pass
    // for data.
    if ((flags & kSrbFlagDataIn) && buffer)
        std::memset(buffer, 0, length);
    return ExecSCSICommand(request);
}

bool TSCSIDevice::TestUnitReady()
{
    return Completed(Run(cdb::TestUnitReady(), kNoData, nullptr, 0));
}

bool TSCSIDevice::RezeroUnit()
{
    return Completed(Run(cdb::RezeroUnit(), kNoData, nullptr, 0));
}

// As in the other buffer-taking commands, a buffer that is too small returns false without sending
// anything.
bool TSCSIDevice::RequestSense(std::span<uint8_t> buffer, uint8_t allocation)
{
    if (buffer.size() < allocation)
        return false;
    return Completed(Run(cdb::RequestSense(allocation), kDataIn, buffer.data(), allocation));
}

bool TSCSIDevice::FormatUnit(uint8_t formatControl, std::span<const uint8_t> parameterList,
                             uint16_t length)
{
    if (parameterList.size() < length)
        return false;
    // A zero length means no parameter list: the command goes out without a data phase and with a
    // null pointer.
    const uint8_t flags = length ? kDataOut : kNoData;
    // Pending is accepted, so true means the format was taken on, not that it has finished.
    return CompletedOrPending(Run(cdb::FormatUnit(formatControl), flags,
                                  length ? Mutable(parameterList) : nullptr, length));
}

bool TSCSIDevice::Inquiry(std::span<uint8_t> buffer)
{
    if (buffer.size() < 0x40)
        return false;
    return Completed(Run(cdb::Inquiry(0x40), kDataIn, buffer.data(), 0x40));
}

bool TSCSIDevice::LoadMedium(bool immediate)
{
    return Completed(Run(cdb::LoadMedium(immediate), kNoData, nullptr, 0));
}

bool TSCSIDevice::EjectMedium(bool immediate)
{
    return Completed(Run(cdb::EjectMedium(immediate), kNoData, nullptr, 0));
}

bool TSCSIDevice::AllowMediumRemoval()
{
    return Completed(Run(cdb::AllowMediumRemoval(), kNoData, nullptr, 0));
}

bool TSCSIDevice::PreventMediumRemoval()
{
    return Completed(Run(cdb::PreventMediumRemoval(), kNoData, nullptr, 0));
}

// MMC-5 6.24: a capacity list header (4 bytes) and 8-byte descriptors. The first descriptor
// holds the current or maximum capacity; among the next three, a format-code 0 descriptor
// with 2048-byte blocks is preferred.
uint32_t TSCSIDevice::ReadFormatCapacities()
{
    constexpr uint32_t kLength = 0x7C;
    if (!Completed(Run(cdb::ReadFormatCapacities(), kDataIn, DataBuffer.data(), kLength)))
        return 0;
    ByteReader r(std::span<const uint8_t>(DataBuffer.data(), kLength));
    // Byte 3 gives the list length in bytes: 24 means three descriptors. The cap of 12 keeps the
    // last one within the requested 124 bytes.
    const size_t listed = std::min<size_t>(r.At(3).U8() / 8, 12);
    const auto matches = [&](size_t descriptor) {
        // Skips the list header, then the descriptor's 4-byte block count. For descriptor 1 that
        // is offset 16, where 00 00 08 00 stands for format code 0 and 2048-byte blocks.
        const uint8_t* word = DataBuffer.data() + 4 + descriptor * 8 + 4;
        return descriptor < listed && word[0] == 0x00 && word[1] == 0x00 && word[2] == 0x08 &&
               word[3] == 0x00;
    };
    const auto blocks = [&](size_t descriptor) { return r.At(4 + descriptor * 8).U32Be(); };
    if (matches(0))
        return blocks(0);
    for (size_t descriptor = 1; descriptor <= 3; ++descriptor) {
        if (matches(descriptor))
            return blocks(descriptor);
    }
    // With no match the first count is used whatever its type. The buffer was cleared beforehand,
    // so a drive that sent no descriptor yields 0.
    return blocks(0);
}

bool TSCSIDevice::Read10(uint32_t lba, uint16_t blocks, std::span<uint8_t> buffer)
{
    const uint32_t length = uint32_t(blocks) * kSectorSize;
    if (buffer.size() < length)
        return false;
    // A zero rate is seeded with the speed the drive reports. This comes before the clocks start,
    // so the extra commands do not count as transfer time.
    if (CurrentReadRate == 0)
        CurrentReadRate = GetCurrentReadSpeed();
    const double startMs = TickCountMs();
    const uint64_t startTicks = PerformanceCounter();
    const uint8_t status = Run(cdb::Read10(lba, blocks), kDataIn, buffer.data(), length);
    // Rate and ring are updated before the status is looked at, so a failed read also enters the
    // statistics with its full length.
    CurrentReadRate = ReadRate.Add(startMs, TickCountMs(), double(length));
    RecordTransfer(PerformanceCounter() - startTicks, length);
    return Completed(status);
}

// The block count goes into the command while byteCount sets the transfer length, which allows
// sectors of other sizes than 2048 bytes. The two are not compared, so the caller must keep them
// consistent.
bool TSCSIDevice::Write10(uint32_t lba, uint16_t blocks, uint32_t byteCount,
                          std::span<const uint8_t> buffer)
{
    if (buffer.size() < byteCount)
        return false;
    // The speed query fills DataBuffer and ConfigBuffer, so the data to write must not lie in
    // either: it would be replaced before being sent.
    if (CurrentWriteRate == 0)
        CurrentWriteRate = GetCurrentWriteSpeed();
    const double startMs = TickCountMs();
    const uint64_t startTicks = PerformanceCounter();
    const uint8_t status = Run(cdb::Write10(lba, blocks), kDataOut, Mutable(buffer), byteCount);
    CurrentWriteRate = WriteRate.Add(startMs, TickCountMs(), double(byteCount));
    RecordTransfer(PerformanceCounter() - startTicks, byteCount);
    return Completed(status);
}

// With immediate set the drive may answer before its cache is on the disc, so true does not prove
// the flush has ended.
bool TSCSIDevice::SynchronizeCache(bool immediate)
{
    return CompletedOrPending(Run(cdb::SynchronizeCache(immediate), kNoData, nullptr, 0));
}

bool TSCSIDevice::ReadTOC(uint8_t format, uint8_t track, uint8_t allocation,
                          std::span<uint8_t> buffer, bool msf)
{
    if (buffer.size() < allocation)
        return false;
    return Completed(
        Run(cdb::ReadToc(format, track, allocation, msf), kDataIn, buffer.data(), allocation));
}

bool TSCSIDevice::GetConfiguration(std::span<uint8_t> buffer, uint16_t allocation,
                                   uint16_t startingFeature)
{
    if (buffer.size() < allocation)
        return false;
    return Completed(Run(cdb::GetConfiguration(allocation, startingFeature), kDataIn, buffer.data(),
                         allocation));
}

// This overload fills the caller's buffer and leaves DiscInfo alone; the one below updates
// DiscInfo.
bool TSCSIDevice::ReadDiscInformation(std::span<uint8_t> buffer, uint16_t allocation)
{
    if (buffer.size() < allocation)
        return false;
    return Completed(Run(cdb::ReadDiscInformation(allocation), kDataIn, buffer.data(), allocation));
}

// The kept answer blocks change only when a new answer arrived.
bool TSCSIDevice::ReadDiscInformation(uint16_t allocation)
{
    std::array<uint8_t, 64> answer{};
    // Requests are capped at the 64 bytes kept. After a shorter request the remaining bytes are
    // zero, not left over from the previous disc.
    if (!ReadDiscInformation(answer, std::min<uint16_t>(allocation, uint16_t(answer.size()))))
        return false;
    DiscInfo.raw = answer;
    return true;
}

bool TSCSIDevice::ReadTrackInformation(uint16_t track)
{
    std::array<uint8_t, 38> answer{};
    if (!Completed(
            Run(cdb::ReadTrackInformation(track), kDataIn, answer.data(), uint32_t(answer.size()))))
        return false;
    TrackInfo.raw = answer;
    TrackInfo.Decode();
    return true;
}

bool TSCSIDevice::ReserveTrack(uint32_t size)
{
    return Completed(Run(cdb::ReserveTrack(size), kNoData, nullptr, 0));
}

bool TSCSIDevice::SendOPCInformation()
{
    return Completed(Run(cdb::SendOpcInformation(), kNoData, nullptr, 0));
}

bool TSCSIDevice::ModeSelect10(std::span<const uint8_t> buffer, uint16_t length)
{
    if (buffer.size() < length)
        return false;
    return CompletedOrPending(Run(cdb::ModeSelect10(length), kDataOut, Mutable(buffer), length));
}

// Pending also passes, so true alone does not prove that the page arrived; ReadCapabilities checks
// the page code for this reason.
bool TSCSIDevice::ModeSense10(std::span<uint8_t> buffer, uint16_t allocation, bool defaults,
                              uint8_t page)
{
    if (buffer.size() < allocation)
        return false;
    return CompletedOrPending(
        Run(cdb::ModeSense10(allocation, defaults, page), kDataIn, buffer.data(), allocation));
}

// Requires completion, whereas the raw variant below also accepts pending.
bool TSCSIDevice::CloseTrackSession(bool track, bool immediate, uint8_t number)
{
    return Completed(Run(cdb::CloseTrackSession(track, immediate, number), kNoData, nullptr, 0));
}

bool TSCSIDevice::CloseTrackSessionRaw(bool immediate, uint8_t byte2, uint8_t byte3, uint8_t byte4,
                                       uint8_t byte5)
{
    return CompletedOrPending(
        Run(cdb::CloseTrackSessionRaw(immediate, byte2, byte3, byte4, byte5), kNoData, nullptr, 0));
}

bool TSCSIDevice::ReadBufferCapacity()
{
    if (!Completed(Run(cdb::ReadBufferCapacity(), kDataIn, DataBuffer.data(), 0x20)))
        return false;
    ByteReader r(std::span<const uint8_t>(DataBuffer.data(), 0x20));
    // Total size comes from bytes 4 to 7 and free space from bytes 8 to 11. After a failed command
    // both fields keep their earlier values.
    BufferSize = r.At(4).U32Be();
    BufferFree = r.U32Be();
    return true;
}

bool TSCSIDevice::SendCueSheet(std::span<const uint8_t> sheet, uint32_t length)
{
    // The command carries the sheet length in three bytes, so anything above 0xFFFFFF cannot be
    // expressed.
    if (sheet.size() < length || length > 0xFFFFFF)
        return false;
    return Completed(Run(cdb::SendCueSheet(length), kDataOut, Mutable(sheet), length));
}

bool TSCSIDevice::Blank(bool quick)
{
    return CompletedOrPending(Run(cdb::Blank(quick), kNoData, nullptr, 0));
}

bool TSCSIDevice::SetStreaming(std::span<const uint8_t> descriptor)
{
    // Exactly one descriptor is sent; extra bytes in the span are ignored.
    if (descriptor.size() < cdb::kPerformanceDescriptorLength)
        return false;
    return Completed(
        Run(cdb::SetStreaming(), kDataOut, Mutable(descriptor), cdb::kPerformanceDescriptorLength));
}

bool TSCSIDevice::SetCDSpeed(uint16_t readSpeed, uint16_t writeSpeed)
{
    return Completed(Run(cdb::SetCdSpeed(readSpeed, writeSpeed), kNoData, nullptr, 0));
}

bool TSCSIDevice::SendDVDStructure(uint8_t format, std::span<const uint8_t> parameterList,
                                   uint16_t length)
{
    if (parameterList.size() < length)
        return false;
    return Completed(
        Run(cdb::SendDvdStructure(format, length), kDataOut, Mutable(parameterList), length));
}

// Hands the ring the length of a performance tick, which must be the same clock that Read10 and
// Write10 use for the tick counts they record.
void TSCSIDevice::ResetTransferStats()
{
    m_ring.Reset(MillisecondsPerPerformanceTick());
}

void TSCSIDevice::RecordTransfer(uint64_t ticks, uint64_t bytes)
{
    m_ring.Record(ticks, bytes);
}

} // namespace quillmere::drive
