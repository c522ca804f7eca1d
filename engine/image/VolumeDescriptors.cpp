#include "image/VolumeDescriptors.h"

#include "common/FieldWriter.h"
#include "image/DirectoryRecords.h"

#include <cstdio>

namespace quillmere::image {

namespace {

// ECMA-119 8.4.26.1: sixteen digits of year to hundredths of a second, then the offset from
// UTC in 15-minute units. A date left unspecified is sixteen "0" digits and offset 0.
void WriteVolumeDate(FieldWriter& w, const TSystemTime* time)
{
    if (!time) {
        w.Ascii("0000000000000000").U8(0);
        return;
    }
    char digits[17];
    std::snprintf(digits, sizeof digits, "%04u%02u%02u%02u%02u%02u%02u", unsigned(time->year),
                  unsigned(time->month), unsigned(time->day), unsigned(time->hour),
                  unsigned(time->minute), unsigned(time->second),
                  unsigned(time->milliseconds / 10));
    w.Ascii(std::string_view(digits, 16)).U8(0);
}

} // namespace

bool EncodeVolumeDescriptor(const VolumeDescriptor& d, std::span<uint8_t> out)
{
    if (out.size() != 2048 || d.volumeIdentifier.size() > 32)
        return false;
    FieldWriter w(out);
    w.At(0).U8(d.type);
    w.At(1).Ascii("CD001");
    w.At(6).U8(d.version);
    w.At(40).Ascii(d.volumeIdentifier); // the rest of the field stays zero
    w.At(80).Both32(d.volumeSpaceSize);
    if (d.jolietEscape)
        w.At(88).U8(0x25).U8(0x2F).U8(0x40);
    w.At(120).Both16(1);    // volume set size
    w.At(124).Both16(1);    // volume sequence number
    w.At(128).Both16(2048); // logical block size
    w.At(132).Both32(d.pathTableSize);
    w.At(140).U32Le(d.lPathTable);
    w.At(144).U32Le(0); // optional type L path table
    w.At(148).U32Be(d.mPathTable);
    w.At(152).U32Be(0); // optional type M path table

    // ECMA-119 8.4.18: the root directory record, 34 bytes.
    const uint8_t rootIdentifier[1] = {0};
    DirectoryRecord root;
    root.extent = d.rootExtent;
    root.dataLength = d.rootDataLength;
    root.flags = kFlagDirectory;
    root.identifier = rootIdentifier;
    const TSystemTime recorded = SystemTimeFromUnix(d.recorded);
    root.date = MakeRecordDate(recorded, 0);
    if (!EncodeDirectoryRecord(root, out.subspan(156, 34)))
        return false;
    // Creation and modification: the recording (blkid makes the volume's UUID of them);
    // expiration and effective dates unspecified.
    w.At(813);
    WriteVolumeDate(w, &recorded);
    WriteVolumeDate(w, &recorded);
    WriteVolumeDate(w, nullptr);
    WriteVolumeDate(w, nullptr);
    w.At(881).U8(d.fileStructureVersion);
    return w.Finish(2048);
}

bool EncodeTerminator(std::span<uint8_t> out)
{
    if (out.size() != 2048)
        return false;
    FieldWriter w(out);
    w.At(0).U8(255);
    w.At(1).Ascii("CD001");
    w.At(6).U8(1);
    return w.Finish(2048);
}

} // namespace quillmere::image
