// Any input either is rejected or decodes to a table that encodes back to exactly the input.
// The input is tried as it is and, so that the fuzzer reaches the structure checks behind the
// checksum, once more sealed with a correct CRC-32.
#include "core/ConfigTable.h"
#include "core/TableCodec.h"

#include <cstdlib>

namespace {

void Check(std::span<const uint8_t> input)
{
    auto table = quillmere::DecodeTable(input);
    if (!table)
        return;
    auto again = quillmere::EncodeTable(*table);
    if (!again || !std::equal(again->begin(), again->end(), input.begin(), input.end()))
        std::abort();
    if (auto config = quillmere::ConfigTable::FromTable(*table)) {
        QString value;
        config->ReadSetting(QStringLiteral("1.5"), value);
        config->ReadIntSetting(QStringLiteral("0.0"), 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> input(data, size);
    Check(input);
    std::vector<uint8_t> sealed(input.begin(), input.end());
    const uint32_t crc = quillmere::Crc32(sealed);
    for (int shift = 0; shift < 32; shift += 8)
        sealed.push_back(uint8_t(crc >> shift));
    Check(sealed);
    return 0;
}
