#pragma once
// OSTA Compressed Unicode (OSTA UDF 1.50 2.1.1, "CS0") and the d-strings built from it
// (ECMA-167 1/7.2.12). Text arrives as UTF-16 code units.

#include "common/FieldWriter.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quillmere::image {

// The compression ID is the number of bits per character: 8 holds code units up to FFh, 16
// holds any UTF-16 code unit, stored most significant byte first.
enum class UdfCompression : uint8_t
{
    Bits8 = 8,
    Bits16 = 16
};

// 8 when every code unit fits in one byte, else 16.
UdfCompression ChooseCompression(std::u16string_view text);

// Compression ID followed by as many whole characters as fit in maxBytes (a surrogate pair is
// never split). Empty text gives no bytes at all (OSTA UDF 1.50 2.1.3).
std::vector<uint8_t> CompressUnicode(std::u16string_view text, UdfCompression compression,
                                     size_t maxBytes);

// A d-string of fieldSize bytes at the writer's position: the compressed characters, zero
// padding and, in the last byte, the number of bytes used (compression ID included).
void WriteDString(FieldWriter& writer, std::u16string_view text, UdfCompression compression,
                  size_t fieldSize);

// Character set specification (ECMA-167 1/7.2.1) for OSTA Compressed Unicode: 64 bytes, type 0.
void WriteOstaCharSpec(FieldWriter& writer);

// The identifier of a File Identifier Descriptor: compression ID 16 and the code units,
// most significant byte first.
std::vector<uint8_t> FileIdentifierBytes(std::u16string_view name);
// The same into bytes, replacing what it held.
void FileIdentifierBytes(std::u16string_view name, std::vector<uint8_t>& bytes);

} // namespace quillmere::image
