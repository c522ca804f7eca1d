// Any input either is rejected or decodes to a table that encodes back to exactly the input.
#include "core/ConfigTable.h"
#include "core/TableCodec.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> input(data, size);
    auto table = quillmere::DecodeTable(input);
    if (!table)
        return 0;
    auto again = quillmere::EncodeTable(*table);
    if (!again || !std::equal(again->begin(), again->end(), input.begin(), input.end()))
        std::abort();
    auto config = quillmere::ConfigTable::FromTable(*table);
    if (config) {
        QString value;
        config->ReadSetting(QStringLiteral("1.5"), value);
        config->ReadIntSetting(QStringLiteral("0.0"), 0);
    }
    return 0;
}
