// A disc's earlier session is outside data: whatever its descriptors and directories hold, the
// import ends, reads no more sectors than its budget allows, and adds only what the compilation
// takes. The input is the disc from sector 16 on (sector 16 + k is input sector k).

#include "image/CompilationTree.h"
#include "image/EngineState.h"
#include "image/SessionImport.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace quillmere::image;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint64_t sectors = size / kImportSectorSize;
    uint64_t reads = 0;
    const ReadSectorFunction read = [&](uint32_t sector, std::span<uint8_t> out) {
        ++reads;
        if (sector < 16 || sector - 16 >= sectors || out.size() < kImportSectorSize)
            return false;
        std::memcpy(out.data(), data + uint64_t(sector - 16) * kImportSectorSize,
                    kImportSectorSize);
        return true;
    };
    SessionImportLimits limits;
    limits.maximumDirectorySectors = 256; // small, so that each run stays short
    for (const bool prefer1999 : {false, true}) {
        reads = 0;
        const ImportedSession session = ReadSessionTree(read, 0, prefer1999, limits);
        const uint64_t budget =
            uint64_t(std::max(session.volumeSpaceSize, limits.minimumReadBudget)) *
            limits.readBudgetFactor;
        if (reads > budget + 16)
            std::abort();
        if (session.fileCount > limits.maximumFiles ||
            session.directoryCount > limits.maximumDirectories)
            std::abort();
        if (!session.found)
            continue;
        TEngineState state;
        state.clock = TEngineClock::Fixed(1700000000, TTimeZoneInfo{});
        ClearCompilation(state);
        AddImportedTree(state, *state.root, session);
        if (size_t(FileCount(state)) > session.fileCount + session.directoryCount)
            std::abort();
    }
    return 0;
}
