// Mode page 05h (write parameters, MMC-5 7.5) for audio recording, and waiting for the drive to
// finish closing.

#include "audio/CueBurner.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace quillmere::audio {

namespace {

using namespace std::chrono_literals;

constexpr uint8_t kPageWriteParameters = 0x05;
constexpr size_t kPageCopyBytes = 54;
constexpr size_t kHeaderBytes = 8;
constexpr uint16_t kAudioPauseFrames = 150;

void PutBe16(uint8_t* p, uint16_t value)
{
    p[0] = static_cast<uint8_t>(value >> 8);
    p[1] = static_cast<uint8_t>(value);
}

// MODE SELECT (10) parameter list: an empty header and the page, as long as the page says.
bool SendPage(TSCSIDevice& device, const std::array<uint8_t, kPageCopyBytes>& page,
              size_t pageOffset)
{
    std::array<uint8_t, kHeaderBytes + kPageCopyBytes> list{};
    const size_t copied = std::min(kPageCopyBytes, 61 - pageOffset);
    std::copy(page.begin(), page.begin() + copied, list.begin() + kHeaderBytes);
    list[kHeaderBytes] &= 0x3F; // PS is reserved in MODE SELECT (SPC-3 7.4.5)
    const size_t length = std::min<size_t>(page[1] + 10, list.size());
    return device.ModeSelect10(list.data(), static_cast<uint16_t>(length));
}

// MMC-5 7.5.4: bytes 16-31 hold the media catalog number (MCVAL in bit 7 of byte 16, N1-N13
// in bytes 17-29), bytes 32-47 the ISRC of the next track (TCVAL in bit 7 of byte 32, I1-I12 in
// bytes 33-44), both as ASCII; cleared, neither is valid.
constexpr size_t kCatalogField = 16;
constexpr size_t kIsrcField = 32;
constexpr size_t kFieldBytes = 16;
constexpr uint8_t kFieldValid = 0x80;

void PutQCodes(std::array<uint8_t, kPageCopyBytes>& page, const std::string& catalog,
               const std::string& isrc)
{
    std::fill_n(page.begin() + kCatalogField, 2 * kFieldBytes, 0);
    if (IsCatalogNumber(catalog)) {
        page[kCatalogField] = kFieldValid;
        std::copy(catalog.begin(), catalog.end(), page.begin() + kCatalogField + 1);
    }
    if (IsIsrc(isrc)) {
        page[kIsrcField] = kFieldValid;
        std::copy(isrc.begin(), isrc.end(), page.begin() + kIsrcField + 1);
    }
}

} // namespace

bool TCueBurner::SetAudioWriteParameters(bool underrunProtection, bool multiSession,
                                         uint8_t sessionFormat, bool audioTrack, size_t isrcTrack)
{
    alignas(16) std::array<uint8_t, 512> answer{};
    if (!ModeSense10(kPageWriteParameters, false, answer.data(), answer.size())) {
        return false;
    }
    const size_t offset = (answer[16] & 0x3F) == kPageWriteParameters ? 16 : 8;
    std::array<uint8_t, kPageCopyBytes> page{};
    std::copy(answer.begin() + offset, answer.begin() + offset + kPageCopyBytes, page.begin());

    const bool trackAtOnce = WriteMethod == TWriteMethod::wmTAO;
    page[10] = page[11] = page[12] = page[13] = 0; // packet size
    page[2] = trackAtOnce ? 0x01 : 0x02;           // write type
    if (underrunProtection && (Capabilities() & capability::kUnderrunFree)) {
        page[2] |= 0x40; // BUFE
    }
    page[3] = 0x04;
    page[4] = trackAtOnce ? 0x0D : 0x00; // data block type
    if (!trackAtOnce) {
        page[8] = audioTrack ? 0x00 : sessionFormat;
    }
    page[9] = 0;
    PutBe16(page.data() + 14, kAudioPauseFrames);
    // A catalog number or ISRC of an earlier recording must not reach this one's tracks.
    PutQCodes(page, {}, {});
    if (trackAtOnce) {
        if (audioTrack) {
            page[3] = 0xC0; // audio track mode, next session allowed
            page[8] = 0x00;
            page[4] = 0x00; // raw 2352
            PutQCodes(page, m_layout.Catalog(), m_layout.IsrcOfTrack(isrcTrack));
        } else {
            page[8] = sessionFormat;
            page[3] = 0x04;
            page[4] = 0x0D;
        }
    }
    if (!TestWrite) {
        if (multiSession) {
            page[3] |= 0xC0;
        } else if ((page[3] & 0xC0) == 0xC0) {
            page[3] &= 0x3F;
        }
    } else {
        page[2] |= 0x10;
    }
    return SendPage(*this, page, offset);
}

bool TCueBurner::RestoreWriteParameters(uint8_t mediumType)
{
    if (mediumType == dtDvdRam) {
        return true;
    }
    alignas(16) std::array<uint8_t, 512> answer{};
    if (!ModeSense10(kPageWriteParameters, false, answer.data(), answer.size())) {
        return false;
    }
    const auto is = [&](size_t at) { return (answer[at] & 0x3F) == kPageWriteParameters; };
    const size_t offset = is(16) ? 16 : ((!is(8) && is(7)) ? 7 : 8);
    std::array<uint8_t, kPageCopyBytes> page{};
    std::copy(answer.begin() + offset, answer.begin() + offset + kPageCopyBytes, page.begin());
    page[1] = 0x32;
    page[2] = static_cast<uint8_t>(0x01 | (Quirks().linkSizeValid ? 0x20 : 0x00));
    page[3] = FinalizeDisc ? 0x04 : 0xC4;
    page[4] = 0x08;
    for (size_t i = 5; i <= 13; ++i) {
        page[i] = 0; // link size, bytes 6-9, packet size
    }
    PutQCodes(page, {}, {});
    PutBe16(page.data() + 14, kAudioPauseFrames);
    return SendPage(*this, page, offset);
}

bool TCueBurner::WaitUntilReady(uint32_t totalMs, uint32_t stepMs, uint8_t mediumType)
{
    int64_t remaining = totalMs;
    const auto sleep = [&](uint32_t ms) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        remaining -= ms;
    };
    std::array<uint8_t, 40> sense{};
    if (Quirks().slowReady || Quirks().slowReadyModule) {
        do {
            sleep(1500);
            TestUnitReady(5000);
        } while (LastAsc() == 0x04 && remaining > 0);
    }
    if (mediumType == dtDvdRam) {
        sense[12] = 0x04;
    } else {
        while (LastAsc() == 0x04) {
            if (remaining <= 0) {
                return false;
            }
            sleep(stepMs);
            ReadDiscInfo();
        }
    }
    if (TestUnitReady(5000) && sense[12] == 0) {
        return true;
    }
    while (LastAsc() == 0x04) {
        if (remaining <= 0) {
            return false;
        }
        sleep(stepMs);
        TestUnitReady(5000);
    }
    for (;;) {
        sense.fill(0);
        RequestSense(sense.data(), static_cast<uint8_t>(sense.size()));
        remaining -= stepMs;
        if (remaining <= 0) {
            return false;
        }
        uint8_t asc = sense[12];
        if (sense[0] == 0xF0) {
            asc = 0x04;
        }
        if (asc == 0x04) {
            std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
        }
        if (asc == 0) {
            return true;
        }
    }
}

} // namespace quillmere::audio
