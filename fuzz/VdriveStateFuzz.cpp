// The virtual recorder's state file and fault file come from disk and may be damaged or edited
// by hand: reading them gives a state or an error, and what it gives encodes and reads again.

#include "vdrive/FaultPlan.h"
#include "vdrive/StateFile.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace quillmere::vdrive;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto state = DecodeState(text);
    if (state) {
        const std::string encoded = EncodeState(*state);
        auto again = DecodeState(encoded);
        if (!again || EncodeState(*again) != encoded)
            std::abort();
        if (state->disc)
            (void)state->disc->Summary();
    }
    const FaultPlan plan = FaultPlan::Parse(text);
    if (FaultPlan::Parse(plan.Format()).Faults().size() != plan.Faults().size())
        std::abort();
    return 0;
}
