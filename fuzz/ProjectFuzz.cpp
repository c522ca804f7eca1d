// Project files and bare tree records: no crash, and what was read serialises back to a tree
// that reads the same.
#include "core/ProjectFile.h"
#include "core/TableCodec.h"

#include <cstdlib>

namespace {

void CheckTree(const std::vector<quillmere::ProjectNode>& roots)
{
    const auto bytes = quillmere::SerializeTree(roots);
    const auto again = quillmere::DeserializeTree(bytes);
    // NaN sizes or times compare unequal to themselves; compare the bytes instead.
    if (!again.complete || quillmere::SerializeTree(again.roots) != bytes)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> input(data, size);
    if (auto project = quillmere::DecodeProject(input); project && project->tree)
        CheckTree(*project->tree);
    // Sealed with a correct checksum, so that the record walk is reached as well.
    std::vector<uint8_t> sealed(input.begin(), input.end());
    const uint32_t crc = quillmere::Crc32(sealed);
    for (int shift = 0; shift < 32; shift += 8)
        sealed.push_back(uint8_t(crc >> shift));
    if (auto project = quillmere::DecodeProject(sealed); project && project->tree)
        CheckTree(*project->tree);
    // The tree decoder on its own, so that the fuzzer does not first have to find a checksum.
    CheckTree(quillmere::DeserializeTree(input).roots);
    return 0;
}
