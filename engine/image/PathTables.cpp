/*
 * Serialises path table records in the order given, in either byte order, checking each one's
 * length as it goes.
 */
#include "image/PathTables.h"

#include "common/FieldWriter.h"

namespace quillmere::image {

bool EncodePathTable(std::span<const PathTableRecord> records, bool bigEndian,
                     std::span<uint8_t> out)
{
    FieldWriter w(out, false);
    for (const auto& record : records) {
        const size_t start = w.Position();
        w.U8(uint8_t(record.identifier.size()));
        w.U8(0); // extended attribute record length
        if (bigEndian)
            w.U32Be(record.extent).U16Be(record.parentNumber);
        else
            w.U32Le(record.extent).U16Le(record.parentNumber);
        w.Ascii(record.identifier);
        // Padding keeps each record's length even: a 3-byte identifier gives 8 + 3 + 1 = 12 bytes,
        // the length PathTableRecordLength predicts.
        if (record.identifier.size() % 2)
            w.U8(0);
        if (w.Failed() || w.Position() - start != PathTableRecordLength(record.identifier.size()))
            return false;
    }
    return !w.Failed();
}

} // namespace quillmere::image
