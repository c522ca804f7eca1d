#include "DiscExport.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace quillmere::vdrive {

namespace {

// Writes to a temporary name and renames at the end, skipping zero blocks so that the output
// stays as sparse as the medium.
class SparseOutput
{
public:
    explicit SparseOutput(std::string path) : m_path(std::move(path)), m_temporary(m_path + ".part")
    {
    }
    // A descriptor still open here means Commit did not get as far as closing the file, so the
    // partial output is dropped. This is what lets callers simply return on a read or write error.
    ~SparseOutput()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
            ::unlink(m_temporary.c_str());
        }
    }
    Status Open()
    {
        m_fd = ::open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (m_fd < 0)
            return Failure("cannot create");
        return {};
    }
    // Zero detection covers the whole call, so the caller's chunk size decides how fine the holes
    // are: one nonzero byte gets the entire piece written.
    Status Append(const uint8_t* data, size_t size)
    {
        const bool zero = std::all_of(data, data + size, [](uint8_t b) { return b == 0; });
        if (!zero) {
            for (size_t done = 0; done < size;) {
                // Skipped pieces do not move the file offset, so the position is given explicitly
                // from m_size. A short write continues at the remaining bytes.
                const ssize_t n = ::pwrite(m_fd, data + done, size - done, off_t(m_size + done));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    return Failure("cannot write");
                done += size_t(n);
            }
        }
        m_size += size;
        return {};
    }
    Status Commit()
    {
        // If the last pieces were zero, nothing was written for them and the file is still too
        // short; ftruncate extends it to the full length. Syncing before the rename keeps the
        // final name from pointing at data not yet flushed.
        if (::ftruncate(m_fd, off_t(m_size)) != 0 || ::fsync(m_fd) != 0)
            return Failure("cannot finish");
        ::close(m_fd);
        // Disarms the destructor, which would otherwise close the descriptor a second time.
        m_fd = -1;
        if (std::rename(m_temporary.c_str(), m_path.c_str()) != 0) {
            // The message is built before unlink, which may overwrite errno.
            const Error error = MakeError(ErrorKind::Io, "cannot rename " + m_temporary + " to " +
                                                             m_path + ": " + std::strerror(errno));
            ::unlink(m_temporary.c_str());
            return error;
        }
        return {};
    }

private:
    Status Failure(const char* what)
    {
        return MakeError(ErrorKind::Io,
                         std::string(what) + " " + m_temporary + ": " + std::strerror(errno));
    }

    // Must stay declared before m_temporary, whose initializer reads it.
    std::string m_path;
    std::string m_temporary;
    int m_fd = -1;
    uint64_t m_size = 0;
};

// Formats a position in the BIN at 75 blocks per second, without the two-second offset of absolute
// disc time: block 0 is 00:00:00 and block 4650 is 01:02:00.
std::string Msf(int32_t blocks)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", blocks / 4500, (blocks / 75) % 60,
                  blocks % 75);
    return text;
}

// A double quote inside the text would end the CUE string early, so it becomes a single quote.
std::string Quoted(const std::string& text)
{
    std::string quoted = "\"";
    for (char ch : text)
        quoted += ch == '"' ? '\'' : ch;
    return quoted + "\"";
}

std::string BaseName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

uint32_t SlotSize(const Disc& disc)
{
    return IsCd(disc.Kind()) ? 2352 : 2048;
}

// CD slots begin with the pregap, so block 0 lies kCdPregapBlocks slots into the store; elsewhere
// block 10 is at byte 20480. The sum is widened to 64 bits before multiplying because large media
// exceed 4 GB.
uint64_t SlotOffset(const Disc& disc, int32_t address)
{
    const int64_t first = IsCd(disc.Kind()) ? -kCdPregapBlocks : 0;
    return uint64_t(int64_t(address) - first) * SlotSize(disc);
}

Status ExportData(const Disc& disc, const SectorStore& store, const std::string& out)
{
    int32_t end = disc.RandomWritable() ? int32_t(disc.Extent()) : disc.RecordedEnd();
    SparseOutput output(out);
    if (auto status = output.Open(); !status)
        return status;
    std::vector<uint8_t> slot(SlotSize(disc));
    std::vector<Track> tracks = disc.Tracks();
    constexpr int32_t kChunk = 32;
    std::vector<uint8_t> chunk(kChunk * 2048);
    for (int32_t block = 0; block < end; block += kChunk) {
        const int32_t count = std::min(kChunk, end - block);
        // Blocks skipped below must come out as zeros, not as leftovers of the previous round.
        std::fill(chunk.begin(), chunk.end(), 0);
        for (int32_t i = 0; i < count; ++i) {
            const int32_t address = block + i;
            uint16_t offset = 0;
            // On sequential media only blocks between a track's start and its next writable
            // address hold data; gaps, run-out and the unwritten rest of a reservation stay zero.
            // Randomly writable media are copied without consulting the tracks.
            if (!disc.RandomWritable()) {
                const Track* owner = nullptr;
                for (const auto& track : tracks)
                    if (address >= track.start && address < track.NextWritable())
                        owner = &track;
                if (!owner || owner->layout.audio)
                    continue;
                // A slot may hold more than user data: with userOffset 16, bytes 16 to 2063 are
                // copied.
                offset = owner->layout.userOffset;
            }
            if (auto status = store.Read(SlotOffset(disc, address), slot); !status)
                return status;
            std::memcpy(chunk.data() + size_t(i) * 2048, slot.data() + offset, 2048);
        }
        if (auto status = output.Append(chunk.data(), size_t(count) * 2048); !status)
            return status;
    }
    return output.Commit();
}

} // namespace

// The data tracks' type words: a raw CD-ROM XA track (Mode 2, the user data after the
// sub-header) or Mode 1.
const char* TrackModeOf(const BlockLayout& layout)
{
    return layout.userOffset == 24 ? "MODE2/2352" : "MODE1/2352";
}

std::string AudioCueSheet(const Disc& disc, const std::string& binName)
{
    std::string text;
    if (!disc.catalog.empty())
        text += "CATALOG " + disc.catalog + "\n";
    if (!disc.performer.empty())
        text += "PERFORMER " + Quoted(disc.performer) + "\n";
    if (!disc.title.empty())
        text += "TITLE " + Quoted(disc.title) + "\n";
    text += "FILE " + Quoted(binName) + " BINARY\n";
    for (const auto& track : disc.Tracks()) {
        char line[64];
        std::snprintf(line, sizeof line, "  TRACK %02u %s\n", unsigned(track.number),
                      track.layout.audio ? "AUDIO" : TrackModeOf(track.layout));
        text += line;
        if (!track.title.empty())
            text += "    TITLE " + Quoted(track.title) + "\n";
        if (!track.performer.empty())
            text += "    PERFORMER " + Quoted(track.performer) + "\n";
        if (!track.isrc.empty())
            text += "    ISRC " + track.isrc + "\n";
        // CTL bits: 10h pre-emphasis, 20h digital copy permitted.
        if (track.control & 0x30) {
            std::string flags;
            if (track.control & 0x20)
                flags += " DCP";
            if (track.control & 0x10)
                flags += " PRE";
            text += "    FLAGS" + flags + "\n";
        }
        // The BIN starts at block 0, so the first pregap of the disc (blocks -150 to -1) is not
        // in it; every other pregap is, as INDEX 00.
        const int32_t pregap = std::max(track.pregapStart, 0);
        if (pregap < track.start)
            text += "    INDEX 00 " + Msf(pregap) + "\n";
        text += "    INDEX 01 " + Msf(track.start) + "\n";
        int index = 2;
        for (int32_t position : track.extraIndexes) {
            std::snprintf(line, sizeof line, "    INDEX %02d ", index++);
            text += line + Msf(position) + "\n";
        }
    }
    return text;
}

Status ExportDisc(const Disc& disc, const SectorStore& store, const std::string& out,
                  std::vector<std::string>* written)
{
    const auto& tracks = disc.Tracks();
    const bool audio =
        IsCd(disc.Kind()) && !tracks.empty() &&
        std::any_of(tracks.begin(), tracks.end(), [](const Track& t) { return t.layout.audio; });
    if (!audio) {
        // Applies to sequential media only; a randomly writable one with extent 0 yields an empty
        // file.
        if (!disc.RandomWritable() && disc.RecordedEnd() == 0)
            return MakeError(ErrorKind::InvalidMedium, "the medium is blank: nothing to export");
        if (auto status = ExportData(disc, store, out); !status)
            return status;
        if (written)
            written->push_back(out);
        return {};
    }
    // Audio (or mixed) CD: raw sectors from block 0 to the last recorded block.
    const std::string binPath = out + ".bin";
    const std::string cuePath = out + ".cue";
    const int32_t end = disc.RecordedEnd();
    SparseOutput bin(binPath);
    if (auto status = bin.Open(); !status)
        return status;
    std::vector<uint8_t> chunk(27 * 2352);
    for (int32_t block = 0; block < end; block += 27) {
        const int32_t count = std::min(27, end - block);
        // One read can span several slots because slots are adjacent and, on this CD-only path,
        // exactly 2352 bytes long. The final piece is shortened to the blocks left.
        std::span<uint8_t> piece(chunk.data(), size_t(count) * 2352);
        if (auto status = store.Read(SlotOffset(disc, block), piece); !status)
            return status;
        if (auto status = bin.Append(piece.data(), piece.size()); !status)
            return status;
    }
    if (auto status = bin.Commit(); !status)
        return status;
    SparseOutput cue(cuePath);
    if (auto status = cue.Open(); !status)
        return status;
    // The sheet names the BIN without its directory, so the pair can be moved together.
    const std::string text = AudioCueSheet(disc, BaseName(binPath));
    // A CUE sheet is text: write it whole, zeros or not.
    if (auto status = cue.Append(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        !status)
        return status;
    if (auto status = cue.Commit(); !status)
        return status;
    // Paths are reported only once both files carry their final names.
    if (written) {
        written->push_back(binPath);
        written->push_back(cuePath);
    }
    return {};
}

} // namespace quillmere::vdrive
