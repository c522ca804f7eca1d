#pragma once
// The identifiers each file system records for an entry, made to fit their records and to be
// unique in their folder.

#include "image/EngineState.h"

namespace quillmere::image {

// ECMA-119 9.1: a record is at most 255 bytes, so at most 110 UCS-2 characters for Joliet and
// 221 bytes of identifier for ISO 9660:1999 (33 fixed bytes and the padding byte).
constexpr size_t kLongestJolietName = 110;
constexpr size_t kLongest1999Name = 221;
// With Rock Ridge a record keeps room for at least a CE entry (SUSP 1.12 5.1, 28 bytes).
constexpr size_t kLongest1999NameWithRockRidge = 193;

// Short names cut from long names that collide in one folder get a "~N" tail; supplied names
// and generated names that do not collide are kept. Then the ISO 9660 (short, or ISO 9660:1999
// long) and Joliet identifiers of every entry are filled in.
void AssignDiscNames(TEngineState& state);

// Cuts name to at most limit code units, keeping a short extension and never splitting a
// surrogate pair; tail (such as "~2") is inserted before the extension.
std::u16string FitName(std::u16string_view name, size_t limit, std::u16string_view tail = {});

} // namespace quillmere::image
