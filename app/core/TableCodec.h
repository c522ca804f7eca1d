#pragma once
// The table file shared by the configuration and the project files: an ordered list of records
// with typed fields, stored in a binary layout of our own. All numbers are little-endian.
//
//   offset  size  field
//   0       4     magic "QMTB"
//   4       2     layout version, 1
//   6       2     field count F, 1 to 16
//   8       ...   F field definitions: type (1 byte: 1 text, 2 integer, 3 binary),
//                 name length N (1 byte, 1 to 64), N bytes of name (printable ASCII)
//   ...     4     record count R
//   ...     ...   R records; per field in definition order: an integer as 8 bytes signed, a text
//                 or binary value as a 4-byte length and that many bytes (text is UTF-8)
//   ...     4     CRC-32 (ISO 3309, as in zlib) of every byte before it
//
// Nothing may follow the checksum. A decoder that meets anything else rejects the whole file.

#include "common/Result.h"

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace quillmere {

enum class TableFieldType : uint8_t
{
    Text = 1,
    Integer = 2,
    Binary = 3
};

struct TableField
{
    std::string name;
    TableFieldType type = TableFieldType::Text;
    bool operator==(const TableField&) const = default;
};

// An integer field holds int64_t; text and binary fields hold the bytes in a std::string.
using TableValue = std::variant<int64_t, std::string>;
using TableRecord = std::vector<TableValue>;

struct Table
{
    std::vector<TableField> fields;
    std::vector<TableRecord> records;
    bool operator==(const Table&) const = default;
};

inline constexpr uint16_t kTableLayoutVersion = 1;
inline constexpr size_t kTableMaxFields = 16;

Result<std::vector<uint8_t>> EncodeTable(const Table& table);
Result<Table> DecodeTable(std::span<const uint8_t> bytes);

bool IsValidUtf8(std::string_view text);
uint32_t Crc32(std::span<const uint8_t> bytes);

} // namespace quillmere
