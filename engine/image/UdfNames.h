#pragma once
// File identifiers of one UDF directory. The identifier length of a File Identifier Descriptor
// is 8 bits (ECMA-167 4/14.4.4) and we record names with compression ID 16, so a name holds at
// most 127 UTF-16 code units; longer names are shortened, keeping the extension, and made unique
// in their directory.

#include <string>
#include <vector>

namespace quillmere::image {

constexpr size_t kUdfMaxNameUnits = 127;

// Returns the identifiers to record for the names of one directory, in the same order. Names
// that fit are returned unchanged; uniqueness is judged without regard to letter case, as the
// compilation tree does.
std::vector<std::u16string> UdfIdentifiersForDirectory(const std::vector<std::u16string>& names);

} // namespace quillmere::image
