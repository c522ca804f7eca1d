/*
 * Converts a Table to and from one block of bytes: magic, layout version, field count, field
 * descriptions, record count, records and a closing CRC-32, with numbers in little-endian order.
 * EncodeTable checks the table while writing it, and DecodeTable applies the same limits on names,
 * field count and text, so what one writes the other accepts. The decoder verifies the checksum
 * before it interprets the fields, yet still checks each length and count against the bytes that
 * remain. Either function returns a whole result or an error, not a partial table.
 */
#include "TableCodec.h"

#include "common/ByteReader.h"

#include <array>

namespace quillmere {
namespace {

constexpr std::array<uint8_t, 4> kMagic{'Q', 'M', 'T', 'B'};
constexpr size_t kMaxFieldNameLength = 64;

// Lowest byte first: 0x1234 is written as 34 12, whatever the byte order of the machine.
void PutU16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(uint8_t(value >> shift));
}

void PutU64(std::vector<uint8_t>& out, uint64_t value)
{
    for (int shift = 0; shift < 64; shift += 8)
        out.push_back(uint8_t(value >> shift));
}

// Accepts 1 to 64 printable ASCII characters without spaces, so the length fits the single byte
// that EncodeTable gives it. Bytes above 0x7e fail whether char is signed or not: as negative
// values they fall below 0x21.
bool IsValidFieldName(std::string_view name)
{
    if (name.empty() || name.size() > kMaxFieldNameLength)
        return false;
    for (char c : name)
        if (c < 0x21 || c > 0x7e)
            return false;
    return true;
}

// Gives every decoding failure the kind InvalidInput, whereas EncodeTable reports Internal,
// because there the caller's table is at fault and not a file.
Error Rejected(const std::string& what)
{
    return MakeError(ErrorKind::InvalidInput, "not a valid table file: " + what);
}

} // namespace

// The lead byte gives the sequence length, and each following byte adds six bits to the code
// point. Empty text is valid.
bool IsValidUtf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        const uint8_t lead = uint8_t(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        size_t length;
        uint32_t codePoint;
        if ((lead & 0xe0) == 0xc0) {
            length = 2;
            codePoint = lead & 0x1f;
        } else if ((lead & 0xf0) == 0xe0) {
            length = 3;
            codePoint = lead & 0x0f;
        } else if ((lead & 0xf8) == 0xf0) {
            length = 4;
            codePoint = lead & 0x07;
        } else {
            return false;
        }
        // Rejects a sequence cut off by the end of the text, and keeps the loop below from reading
        // past it.
        if (text.size() - i < length)
            return false;
        for (size_t k = 1; k < length; ++k) {
            const uint8_t next = uint8_t(text[i + k]);
            if ((next & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3f);
        }
        // Indexed by sequence length: the smallest code point that needs that many bytes. The
        // bytes C0 AF would decode to 0x2f, below 0x80, and are refused as an overlong form;
        // surrogates and values above 0x10ffff are refused as well.
        static constexpr uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (codePoint < kSmallest[length] || codePoint > 0x10ffff ||
            (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;
        i += length;
    }
    return true;
}

// The common reflected CRC-32, as in zlib: the text "123456789" gives 0xcbf43926. The table is
// computed on the first call and saves eight shift steps per byte.
uint32_t Crc32(std::span<const uint8_t> bytes)
{
    static const auto kTable = [] {
        std::array<uint32_t, 256> table{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        return table;
    }();
    uint32_t crc = 0xffffffffu;
    for (uint8_t b : bytes)
        crc = kTable[(crc ^ b) & 0xff] ^ (crc >> 8);
    return crc ^ 0xffffffffu;
}

Result<std::vector<uint8_t>> EncodeTable(const Table& table)
{
    if (table.fields.empty() || table.fields.size() > kTableMaxFields)
        return MakeError(ErrorKind::Internal, "a table needs 1 to 16 fields");
    // The count is stored in 32 bits, and the cast further down would silently drop the higher
    // ones.
    if (table.records.size() > 0xffffffffu)
        return MakeError(ErrorKind::Internal, "too many records for a table file");
    std::vector<uint8_t> out(kMagic.begin(), kMagic.end());
    PutU16(out, kTableLayoutVersion);
    PutU16(out, uint16_t(table.fields.size()));
    for (const TableField& field : table.fields) {
        if (!IsValidFieldName(field.name))
            return MakeError(ErrorKind::Internal, "invalid field name \"" + field.name + "\"");
        out.push_back(uint8_t(field.type));
        out.push_back(uint8_t(field.name.size()));
        out.insert(out.end(), field.name.begin(), field.name.end());
    }
    PutU32(out, uint32_t(table.records.size()));
    for (size_t r = 0; r < table.records.size(); ++r) {
        const TableRecord& record = table.records[r];
        if (record.size() != table.fields.size())
            return MakeError(ErrorKind::Internal,
                             "record " + std::to_string(r) + " does not match the fields");
        for (size_t f = 0; f < record.size(); ++f) {
            const TableFieldType type = table.fields[f].type;
            if (type == TableFieldType::Integer) {
                // get_if yields null when the value holds the other alternative, so a record that
                // disagrees with its field's type ends in an error instead of an exception.
                const int64_t* number = std::get_if<int64_t>(&record[f]);
                if (!number)
                    return MakeError(ErrorKind::Internal, "field " + table.fields[f].name +
                                                              " of record " + std::to_string(r) +
                                                              " is not an integer");
                // The cast keeps the bit pattern, so -1 is written as eight FF bytes and the
                // decoder's cast back restores it.
                PutU64(out, uint64_t(*number));
                continue;
            }
            const std::string* bytes = std::get_if<std::string>(&record[f]);
            if (!bytes || bytes->size() > 0xffffffffu)
                return MakeError(ErrorKind::Internal, "field " + table.fields[f].name +
                                                          " of record " + std::to_string(r) +
                                                          " holds no storable bytes");
            if (type == TableFieldType::Text && !IsValidUtf8(*bytes))
                return MakeError(ErrorKind::Internal, "field " + table.fields[f].name +
                                                          " of record " + std::to_string(r) +
                                                          " is not UTF-8 text");
            PutU32(out, uint32_t(bytes->size()));
            out.insert(out.end(), bytes->begin(), bytes->end());
        }
    }
    // The checksum is computed before PutU32 appends to the same vector, so it covers everything
    // from the magic to the last record but not itself.
    PutU32(out, Crc32(out));
    return out;
}

Result<Table> DecodeTable(std::span<const uint8_t> bytes)
{
    // The smallest size considered is 16 bytes: magic, version with field count, record count and
    // checksum. It also keeps the subtraction below from wrapping around.
    if (bytes.size() < kMagic.size() + 4 + 4 + 4)
        return Rejected("too short (" + std::to_string(bytes.size()) + " bytes)");
    const size_t bodySize = bytes.size() - 4;
    ByteReader trailer(bytes);
    const uint32_t storedCrc = trailer.At(bodySize).U32Le();
    const std::span<const uint8_t> body = bytes.first(bodySize);
    // Tested before the checksum, so that a file of another kind is reported as such and not as
    // damaged.
    for (size_t i = 0; i < kMagic.size(); ++i)
        if (body[i] != kMagic[i])
            return Rejected("wrong magic");
    if (Crc32(body) != storedCrc)
        return Rejected("checksum mismatch (damaged or truncated)");

    // Reads the body only, so Remaining() leaves out the checksum and reaches 0 exactly after the
    // last record.
    ByteReader r(body);
    r.At(kMagic.size());
    const uint16_t version = r.U16Le();
    if (version != kTableLayoutVersion)
        return Rejected("unknown layout version " + std::to_string(version));
    const uint16_t fieldCount = r.U16Le();
    if (fieldCount == 0 || fieldCount > kTableMaxFields)
        return Rejected("field count " + std::to_string(fieldCount));

    Table table;
    size_t smallestRecord = 0;
    for (uint16_t f = 0; f < fieldCount; ++f) {
        TableField field;
        const uint8_t type = r.U8();
        if (type < 1 || type > 3)
            return Rejected("field " + std::to_string(f) + " has unknown type " +
                            std::to_string(type));
        field.type = TableFieldType(type);
        const uint8_t nameLength = r.U8();
        field.name = r.Text(nameLength);
        if (r.Failed() || !IsValidFieldName(field.name))
            return Rejected("field " + std::to_string(f) + " has an invalid name");
        // An integer takes 8 bytes, and other types at least their 4-byte length. One integer and
        // one binary field therefore need 12 bytes per record.
        smallestRecord += field.type == TableFieldType::Integer ? 8 : 4;
        table.fields.push_back(std::move(field));
    }
    const uint32_t recordCount = r.U32Le();
    // Must precede reserve, which would otherwise allocate for whatever count the file claims. At
    // 12 bytes per record, 100 remaining bytes allow 8 records and a count of 9 is refused; the
    // product is taken in 64 bits so that it cannot wrap.
    if (r.Failed() || uint64_t(recordCount) * smallestRecord > r.Remaining())
        return Rejected("record count " + std::to_string(recordCount) + " exceeds the file");
    table.records.reserve(recordCount);
    for (uint32_t n = 0; n < recordCount; ++n) {
        TableRecord record;
        record.reserve(fieldCount);
        for (const TableField& field : table.fields) {
            if (field.type == TableFieldType::Integer) {
                record.emplace_back(int64_t(r.U64Le()));
                continue;
            }
            const uint32_t length = r.U32Le();
            // The length is compared with the remaining bytes before Text is asked for that many.
            if (r.Failed() || length > r.Remaining())
                return Rejected("record " + std::to_string(n) + " runs past the end");
            std::string value = r.Text(length);
            if (field.type == TableFieldType::Text && !IsValidUtf8(value))
                return Rejected("record " + std::to_string(n) + " holds text that is not UTF-8");
            record.emplace_back(std::move(value));
        }
        // Integer fields skip the check above, so a record that ends within one is caught here.
        if (r.Failed())
            return Rejected("record " + std::to_string(n) + " runs past the end");
        table.records.push_back(std::move(record));
    }
    // The records must use up the body exactly; leftover bytes mean that the counts and the
    // content disagree.
    if (r.Remaining() != 0)
        return Rejected(std::to_string(r.Remaining()) + " stray bytes after the records");
    return table;
}

} // namespace quillmere
