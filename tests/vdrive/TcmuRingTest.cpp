// The command ring of the kernel's user backstore, laid out in memory as the kernel lays it out
// (offsets from its own header through TcmuLayout), served with the virtual recorder.

#include "vdrive/TcmuRing.h"

#include "TestSupport.h"
#include "vdrive/DataDirection.h"
#include "vdrive/TcmuLayout.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace quillmere::vdrive;

namespace {

const TcmuLayout& L = kTcmuLayout;
constexpr uint32_t kRingOffset = 256;
constexpr uint32_t kRingSize = 4096;
constexpr uint32_t kDataOffset = 8192;

template <typename T> void Put(std::vector<uint8_t>& area, size_t at, T value)
{
    std::memcpy(area.data() + at, &value, sizeof value);
}
template <typename T> T Get(const std::vector<uint8_t>& area, size_t at)
{
    T value;
    std::memcpy(&value, area.data() + at, sizeof value);
    return value;
}

struct Ring
{
    std::vector<uint8_t> area = std::vector<uint8_t>(65536);
    uint32_t head = 0;

    Ring()
    {
        Put<uint32_t>(area, L.ringOffset, kRingOffset);
        Put<uint32_t>(area, L.ringSize, kRingSize);
        Put<uint16_t>(area, L.mailboxFlags, L.canReadLength);
    }
    // A command entry at the head: the CDB stored after the vectors, each vector an offset
    // into the data area. Returns where the entry starts.
    size_t Command(std::vector<uint8_t> cdb, std::vector<std::pair<uint32_t, uint32_t>> vectors)
    {
        const size_t entry = kRingOffset + head;
        const size_t cdbAt = L.vectors + vectors.size() * L.vectorSize;
        const uint32_t length = uint32_t((std::max(cdbAt + 16, L.sense + L.senseSize) + 7) / 8 * 8);
        Put<uint32_t>(area, entry + L.lengthAndOp, length | L.opCommand);
        Put<uint32_t>(area, entry + L.vectorCount, uint32_t(vectors.size()));
        Put<uint64_t>(area, entry + L.cdbOffset, entry + cdbAt);
        for (size_t n = 0; n < vectors.size(); ++n) {
            const size_t v = entry + L.vectors + n * L.vectorSize;
            Put<uintptr_t>(area, v + L.vectorBase, kDataOffset + vectors[n].first);
            Put<size_t>(area, v + L.vectorLength, vectors[n].second);
        }
        cdb.resize(16);
        std::memcpy(area.data() + entry + cdbAt, cdb.data(), 16);
        Advance(length);
        return entry;
    }
    // Kernel and handler agree that everything before offset has been served.
    void Start(uint32_t offset)
    {
        head = offset;
        Put<uint32_t>(area, L.head, head);
        Put<uint32_t>(area, L.tail, head);
    }
    void Pad(uint32_t length)
    {
        Put<uint32_t>(area, kRingOffset + head + L.lengthAndOp, length); // TCMU_OP_PAD is 0
        Advance(length);
    }
    void Advance(uint32_t length)
    {
        head = (head + length) % kRingSize;
        Put<uint32_t>(area, L.head, head);
    }
    uint32_t Tail() const { return Get<uint32_t>(area, L.tail); }
    uint8_t* Data(uint32_t offset) { return area.data() + kDataOffset + offset; }
};

} // namespace

TEST(TcmuRing, AnswersEntriesWithDataBothWaysAndMovesTheTail)
{
    Ring ring;
    // Padding, then a WRITE (10) whose 4 KiB come in two vectors and
    // an INQUIRY that asks for more than the answer holds.
    ring.Start(1024);
    ring.Pad(kRingSize - 1024 - 224); // the two entries (112 bytes each) end the ring
    std::memset(ring.Data(0), 0xA1, 1000);
    std::memset(ring.Data(5000), 0xB2, 3096);
    const size_t write = ring.Command({0x2A, 0, 0, 0, 0, 7, 0, 0, 2, 0}, {{0, 1000}, {5000, 3096}});
    std::memset(ring.Data(20000), 0xEE, 200);
    const size_t inquiry = ring.Command({0x12, 0, 0, 0, 200, 0}, {{20000, 200}});

    std::vector<std::vector<uint8_t>> received;
    const RingHandler handler = [&](const RingCommand& command) {
        received.emplace_back(command.data.begin(), command.data.end());
        ScsiOutcome outcome;
        if (command.cdb[0] == 0x12) {
            EXPECT_FALSE(command.dataOut);
            std::memset(command.data.data(), 0x5A, 36);
            outcome.answered = 36;
        } else {
            EXPECT_TRUE(command.dataOut);
            outcome.status = 2;
            outcome.sense = {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x21, 0x02};
        }
        return outcome;
    };
    TcmuRing served(ring.area.data(), ring.area.size());
    auto answered = served.Serve(handler);
    ASSERT_TRUE(answered) << answered.GetError().message;
    EXPECT_EQ(*answered, 2u);
    EXPECT_EQ(ring.Tail(), 0u); // wrapped
    EXPECT_EQ(ring.head, 0u);

    ASSERT_EQ(received.size(), 2u);
    std::vector<uint8_t> written(1000, 0xA1);
    written.insert(written.end(), 3096, 0xB2);
    EXPECT_EQ(received[0], written);
    EXPECT_EQ(Get<uint8_t>(ring.area, write + L.status), 2);
    EXPECT_EQ(Get<uint8_t>(ring.area, write + L.sense + 12), 0x21);
    EXPECT_EQ(Get<uint8_t>(ring.area, write + L.userFlags) & L.readLengthFlag, 0);

    // Data-in: nothing of the stale buffer reaches the handler, the answer and zeros go back,
    // with the length really answered.
    EXPECT_EQ(received[1], std::vector<uint8_t>(200, 0));
    EXPECT_EQ(Get<uint8_t>(ring.area, inquiry + L.status), 0);
    EXPECT_NE(Get<uint8_t>(ring.area, inquiry + L.userFlags) & L.readLengthFlag, 0);
    EXPECT_EQ(Get<uint32_t>(ring.area, inquiry + L.readLength), 36u);
    EXPECT_EQ(ring.Data(20000)[35], 0x5A);
    EXPECT_EQ(ring.Data(20000)[36], 0x00);

    // Nothing new: nothing answered.
    EXPECT_EQ(*served.Serve(handler), 0u);
}

TEST(TcmuRing, MalformedEntriesAreRefusedWithoutMovingTheTail)
{
    const struct
    {
        const char* what;
        uint32_t vectorOffset;
        uint32_t vectorLength;
        uint32_t entryLength; // 0: as built
    } cases[] = {
        {"buffer past the shared area", 65536 - kDataOffset - 10, 100, 0},
        {"entry past the ring's end", 0, 16, kRingSize * 2},
        {"entry shorter than its response", 0, 16, 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Ring ring;
        const size_t entry =
            ring.Command({0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0}, {{c.vectorOffset, c.vectorLength}});
        if (c.entryLength)
            Put<uint32_t>(ring.area, entry + L.lengthAndOp, c.entryLength | L.opCommand);
        bool called = false;
        TcmuRing served(ring.area.data(), ring.area.size());
        auto answered = served.Serve([&](const RingCommand&) {
            called = true;
            return ScsiOutcome{};
        });
        EXPECT_FALSE(answered);
        EXPECT_FALSE(called);
        EXPECT_EQ(ring.Tail(), 0u);
    }
}

TEST(DataDirection, OpcodesThatCarryDataOut)
{
    const struct
    {
        std::vector<uint8_t> cdb;
        bool dataOut;
    } cases[] = {
        {{0x2A}, true},        // WRITE (10)
        {{0x55}, true},        // MODE SELECT (10)
        {{0x5D}, true},        // SEND CUE SHEET
        {{0xB6}, true},        // SET STREAMING
        {{0x04, 0x11}, true},  // FORMAT UNIT with a parameter list
        {{0x04, 0x01}, false}, // FORMAT UNIT without
        {{0x28}, false},       // READ (10)
        {{0xBE}, false},       // READ CD
        {{0x5A}, false},       // MODE SENSE (10)
        {{0xAD}, false},       // READ DVD STRUCTURE
    };
    for (const auto& c : cases)
        EXPECT_EQ(CarriesDataOut(c.cdb), c.dataOut) << int(c.cdb[0]);
    EXPECT_EQ(CdbLength(0x12), 6u);
    EXPECT_EQ(CdbLength(0x2A), 10u);
    EXPECT_EQ(CdbLength(0xBE), 12u);
    EXPECT_EQ(CdbLength(0x88), 16u);
}
