#pragma once
// Hand-made ISO 9660 discs in memory: just enough structure to put a chosen record, good or
// broken, where the session reader will meet it.

#include "image/SessionImport.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace quillmere::test {

class IsoFixture
{
public:
    explicit IsoFixture(uint32_t sectors) : m_bytes(size_t(sectors) * 2048) {}

    uint32_t Sectors() const { return uint32_t(m_bytes.size() / 2048); }
    // No range check: the caller keeps the sector below Sectors().
    uint8_t* Sector(uint32_t sector) { return m_bytes.data() + size_t(sector) * 2048; }

    // ECMA-119 8.4 / 8.5: type 1 primary, 2 supplementary (Joliet when `joliet`), 255 terminator.
    void Descriptor(uint32_t sector, uint8_t type, uint32_t rootExtent, uint32_t rootLength,
                    bool joliet = false, uint8_t version = 1)
    {
        uint8_t* s = Sector(sector);
        std::memset(s, 0, 2048);
        s[0] = type;
        std::memcpy(s + 1, "CD001", 5);
        s[6] = version;
        if (type == 255)
            return;
        Le32(s + 80, Sectors());
        Be32(s + 84, Sectors());
        if (joliet) {
            s[88] = 0x25;
            s[89] = 0x2F;
            s[90] = 0x45;
        }
        const auto root = Record(rootExtent, rootLength, 0x02, std::string(1, '\0'));
        std::memcpy(s + 156, root.data(), root.size());
    }

    // ECMA-119 9.1: a directory record; the identifier is given as raw bytes.
    static std::vector<uint8_t> Record(uint32_t extent, uint32_t length, uint8_t flags,
                                       const std::string& identifier)
    {
        const size_t n = identifier.size();
        // A padding byte keeps the record length even: 1 identifier byte gives 34, 4 give 38.
        // Beyond 221 identifier bytes the length no longer fits the single byte r[0].
        std::vector<uint8_t> r(33 + n + (n % 2 == 0 ? 1 : 0));
        r[0] = uint8_t(r.size());
        Le32(&r[2], extent);
        Be32(&r[6], extent);
        Le32(&r[10], length);
        Be32(&r[14], length);
        r[18] = 126; // 2026
        r[19] = 12;
        r[20] = 18;
        r[21] = 15;
        r[22] = 30;
        r[23] = 5;
        r[24] = 4; // one hour east
        r[25] = flags;
        r[28] = 1;
        r[32] = uint8_t(n);
        std::memcpy(&r[33], identifier.data(), n);
        return r;
    }

    // Joliet names are big-endian, so u"A" becomes 00 41. A surrogate pair simply passes through
    // as two units.
    static std::string Ucs2(const std::u16string& text)
    {
        std::string out;
        for (char16_t c : text) {
            out.push_back(char(c >> 8));
            out.push_back(char(c & 0xFF));
        }
        return out;
    }

    // A directory extent: "." and ".." first, then the given records packed by ECMA-119 6.8.1.1.
    void Directory(uint32_t sector, uint32_t self, uint32_t parent,
                   const std::vector<std::vector<uint8_t>>& records, uint32_t sectors = 1)
    {
        std::memset(Sector(sector), 0, size_t(sectors) * 2048);
        size_t at = 0;
        auto put = [&](const std::vector<uint8_t>& record) {
            // A record must not cross a sector edge: at offset 2000 a 60-byte record moves to
            // 2048, and the 48 bytes skipped stay zero from the memset. The caller passes enough
            // sectors for everything.
            if (at % 2048 + record.size() > 2048)
                at = (at / 2048 + 1) * 2048;
            std::memcpy(Sector(sector) + at, record.data(), record.size());
            at += record.size();
        };
        put(Record(self, sectors * 2048, 0x02, std::string(1, '\0')));
        // The parent is given as one sector long, whatever its real size.
        put(Record(parent, 2048, 0x02, std::string(1, '\1')));
        for (const auto& record : records)
            put(record);
    }

    void Put(uint32_t sector, size_t offset, const std::vector<uint8_t>& bytes)
    {
        std::memcpy(Sector(sector) + offset, bytes.data(), bytes.size());
    }

    image::ReadSectorFunction Reader(std::vector<uint32_t>* reads = nullptr)
    {
        // The callback keeps pointers to this fixture and to reads, so both must outlive it.
        return [this, reads](uint32_t sector, std::span<uint8_t> out) {
            // Logged before the range check, so refused reads are recorded as well.
            if (reads)
                reads->push_back(sector);
            if (sector >= Sectors() || out.size() < 2048)
                return false;
            std::memcpy(out.data(), Sector(sector), 2048);
            return true;
        };
    }

    static void Le32(uint8_t* p, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            p[i] = uint8_t(v >> (8 * i));
    }
    static void Be32(uint8_t* p, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            p[3 - i] = uint8_t(v >> (8 * i));
    }

private:
    std::vector<uint8_t> m_bytes;
};

} // namespace quillmere::test
