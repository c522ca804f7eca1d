#pragma once
// Tracks of an audio CD read through libcdio-paranoia, which verifies overlapping reads and
// repairs jitter and scratches as far as the drive allows. Red Book CD-DA sectors are already
// 2352 bytes of 44,100 Hz 16-bit stereo, so nothing is converted.

#include "AudioSource.h"

#include <filesystem>
#include <memory>

namespace quillmere::conversion {

class CdAudioSource final : public AudioSource
{
public:
    // device: a drive ("/dev/sr0") or a CD image libcdio reads (a .cue file); track from 1.
    static Result<std::unique_ptr<CdAudioSource>> Open(const std::filesystem::path& device,
                                                       int trackNumber);
    ~CdAudioSource() override;

    Result<size_t> Read(std::span<uint8_t> out) override;
    uint64_t ExpectedBytes() const override;
    std::string Warning() const override;

    // Sectors of the track (75 per second).
    long SectorCount() const { return m_lastSector - m_firstSector + 1; }

private:
    struct Handles;
    CdAudioSource(std::unique_ptr<Handles> handles, long firstSector, long lastSector,
                  std::string device);

    std::unique_ptr<Handles> m_handles;
    long m_firstSector;
    long m_lastSector;
    long m_nextSector;
    std::string m_device;
    uint8_t m_sector[2352];
    size_t m_sectorOffset = sizeof m_sector; // nothing pending
    int m_repairedSectors = 0;
};

} // namespace quillmere::conversion
