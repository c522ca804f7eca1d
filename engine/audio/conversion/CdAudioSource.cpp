/*
 * Reads one track of an audio CD sector by sector through libcdio-paranoia and hands it out as a
 * plain byte stream. Open works down from the device to the drive, checks the track against the
 * table of contents and seeks to its first sector before a source object exists. Read then fetches
 * whole sectors into a one-sector buffer and cuts them to the size asked for, while a callback
 * counts skips and read errors for the warning. The library handles live in one struct, so a
 * failed Open releases whatever it had reached.
 */
#include "CdAudioSource.h"

#include <cstring>

extern "C" {
#include <cdio/cdio.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>
}

namespace quillmere::conversion {

namespace {

// Must equal the size of m_sector, because Read fills the whole buffer and takes this offset as
// "nothing left".
constexpr size_t kRawSectorBytes = CDIO_CD_FRAMESIZE_RAW; // 2352
constexpr int kReadRetries = 20;

// Paranoia reports repairs through a plain function; the count is kept per thread because one
// source is read by one thread at a time.
thread_local int t_skippedReads = 0;

// Paranoia calls this for many kinds of events during one read; only skips and read errors count,
// ordinary verification and jitter correction do not.
void CountRepairs(long, paranoia_cb_mode_t mode)
{
    if (mode == PARANOIA_CB_SKIP || mode == PARANOIA_CB_READERR)
        ++t_skippedReads;
}

} // namespace

// Owns the three library handles, each null until Open gets that far. The destructor goes in
// reverse order of creation, as paranoia works on the drive and the drive on the cdio handle.
struct CdAudioSource::Handles
{
    CdIo_t* cdio = nullptr;
    cdrom_drive_t* drive = nullptr;
    cdrom_paranoia_t* paranoia = nullptr;

    ~Handles()
    {
        if (paranoia)
            cdio_paranoia_free(paranoia);
        // This form of close leaves the cdio handle alone, so the cdio_destroy below releases it
        // exactly once.
        if (drive)
            cdio_cddap_close_no_free_cdio(drive);
        if (cdio)
            cdio_destroy(cdio);
    }
};

Result<std::unique_ptr<CdAudioSource>> CdAudioSource::Open(const std::filesystem::path& device,
                                                           int trackNumber)
{
    const std::string name = device.string();
    auto handles = std::make_unique<Handles>();
    handles->cdio = cdio_open(name.c_str(), DRIVER_UNKNOWN);
    if (!handles->cdio)
        return MakeError(ErrorKind::InvalidMedium, name + ": no audio CD can be read there");
    handles->drive = cdio_cddap_identify_cdio(handles->cdio, CDDA_MESSAGE_FORGETIT, nullptr);
    if (!handles->drive || cdio_cddap_open(handles->drive) != 0)
        return MakeError(ErrorKind::InvalidMedium, name + ": the disc holds no audio tracks");
    const int tracks = cdio_cddap_tracks(handles->drive);
    // The range is checked on the int, before the casts to the 8-bit track_t: track 261 would
    // otherwise wrap to track 5.
    if (trackNumber < 1 || trackNumber > tracks)
        return MakeError(ErrorKind::InvalidInput, name + ": the disc has no track " +
                                                      std::to_string(trackNumber) + " (it has " +
                                                      std::to_string(tracks) + ")");
    if (!cdio_cddap_track_audiop(handles->drive, track_t(trackNumber)))
        return MakeError(ErrorKind::InvalidInput,
                         name + ": track " + std::to_string(trackNumber) + " is a data track");
    const long first = cdio_cddap_track_firstsector(handles->drive, track_t(trackNumber));
    const long last = cdio_cddap_track_lastsector(handles->drive, track_t(trackNumber));
    // Both sectors belong to the track, so equal values mean a track of one sector; a negative
    // first sector is the library's error code.
    if (first < 0 || last < first)
        return MakeError(ErrorKind::InvalidMedium, name + ": the table of contents of track " +
                                                       std::to_string(trackNumber) +
                                                       " cannot be read");
    handles->paranoia = cdio_paranoia_init(handles->drive);
    if (!handles->paranoia)
        return MakeError(ErrorKind::Internal, name + ": the CD reader cannot be set up");
    // Full verification, but skip a sector that stays unreadable rather than hang on it.
    cdio_paranoia_modeset(handles->paranoia, PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP);
    // Reading continues from wherever paranoia stands, so it has to be placed on the track before
    // the first Read.
    cdio_paranoia_seek(handles->paranoia, int32_t(first), SEEK_SET);
    return std::unique_ptr<CdAudioSource>(new CdAudioSource(std::move(handles), first, last, name));
}

CdAudioSource::CdAudioSource(std::unique_ptr<Handles> handles, long firstSector, long lastSector,
                             std::string device)
    : m_handles(std::move(handles)), m_firstSector(firstSector), m_lastSector(lastSector),
      m_nextSector(firstSector), m_device(std::move(device))
{
}

// Defined here because unique_ptr needs the complete Handles type to delete it.
CdAudioSource::~CdAudioSource() = default;

// Serves leftover bytes first and reads a sector only when none are left. A request for 20000
// bytes takes eight sectors (18816 bytes) and 1184 bytes of a ninth; the other 1168 wait in
// m_sector for the next call.
Result<size_t> CdAudioSource::Read(std::span<uint8_t> out)
{
    size_t filled = 0;
    while (filled < out.size()) {
        if (m_sectorOffset < kRawSectorBytes) {
            const size_t count = std::min(out.size() - filled, kRawSectorBytes - m_sectorOffset);
            std::memcpy(out.data() + filled, m_sector + m_sectorOffset, count);
            m_sectorOffset += count;
            filled += count;
            continue;
        }
        if (m_nextSector > m_lastSector)
            break;
        // Reset just before and collected just after the read, so that several sources used in
        // turn on one thread do not mix their counts.
        t_skippedReads = 0;
        const int16_t* samples =
            cdio_paranoia_read_limited(m_handles->paranoia, CountRepairs, kReadRetries);
        m_repairedSectors += t_skippedReads;
        if (!samples)
            return MakeError(ErrorKind::Io, m_device + ": sector " + std::to_string(m_nextSector) +
                                                " cannot be read");
        // Paranoia hands samples in host order; WAVE wants little-endian.
        for (size_t i = 0; i < kRawSectorBytes / 2; ++i) {
            // The cast to unsigned keeps the bit pattern for the split: -2 becomes 0xFFFE and is
            // stored as FE, FF on any host.
            const uint16_t value = uint16_t(samples[i]);
            m_sector[2 * i] = uint8_t(value);
            m_sector[2 * i + 1] = uint8_t(value >> 8);
        }
        m_sectorOffset = 0;
        ++m_nextSector;
    }
    return filled;
}

uint64_t CdAudioSource::ExpectedBytes() const
{
    // One second of audio is 75 sectors, 176400 bytes.
    return uint64_t(SectorCount()) * kRawSectorBytes;
}

std::string CdAudioSource::Warning() const
{
    if (m_repairedSectors == 0)
        return {};
    return m_device + ": " + std::to_string(m_repairedSectors) +
           " sectors could not be read cleanly and were skipped";
}

} // namespace quillmere::conversion
