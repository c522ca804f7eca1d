#include "StateFile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace quillmere::vdrive {

std::array<uint8_t, kWriteParametersPageSize> DriveSettings::DefaultWriteParameters()
{
    // MMC-5 7.5.4: track-at-once, data track (mode 4), mode 1 blocks, no next session, the
    // two-second audio pause.
    std::array<uint8_t, kWriteParametersPageSize> page{};
    page[0] = 0x05;
    // The 50 bytes that follow the two-byte page header.
    page[1] = 0x32;
    page[2] = 0x01;
    page[3] = 0x04;
    page[4] = 0x08;
    // Low byte of the 16-bit pause length: 150 frames at 75 frames per second are two seconds.
    page[15] = 150;
    return page;
}

std::optional<std::string> CatalogOfPage(const std::array<uint8_t, kWriteParametersPageSize>& page)
{
    if (!(page[16] & 0x80))
        return std::nullopt;
    return std::string(page.begin() + 17, page.begin() + 30);
}

std::optional<std::string> IsrcOfPage(const std::array<uint8_t, kWriteParametersPageSize>& page)
{
    if (!(page[32] & 0x80))
        return std::nullopt;
    return std::string(page.begin() + 33, page.begin() + 45);
}

std::array<uint8_t, kVendorPageSize> DriveSettings::DefaultVendorPage()
{
    // Page 30h: byte 2 bit 0 tells that buffer-underrun-free recording is on.
    std::array<uint8_t, kVendorPageSize> page{};
    page[0] = 0x30;
    page[1] = kVendorPageSize - 2;
    page[2] = 0x01;
    return page;
}

namespace {

// Compared as a whole with the first line, so a change of this text makes DecodeState refuse files
// written before it.
constexpr std::string_view kMagic = "quillmere-vdrive 1";

std::string Hex(const uint8_t* data, size_t size)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        text += kDigits[data[i] >> 4];
        text += kDigits[data[i] & 15];
    }
    // Empty data needs a visible word. Words are separated by runs of spaces, so an empty one
    // would vanish and the next value would slide into its place.
    return text.empty() ? "-" : text;
}

// Reverses Hex, accepting upper-case digits too. On failure out may hold the bytes before the bad
// pair, so the return value has to be checked first.
bool Unhex(std::string_view text, std::vector<uint8_t>& out)
{
    out.clear();
    if (text == "-")
        return true;
    if (text.size() % 2 != 0)
        return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        unsigned value = 0;
        auto [end, error] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
        // The end pointer must have passed both digits: for "4g" the conversion succeeds after the
        // 4 and only this comparison rejects the pair.
        if (error != std::errc() || end != text.data() + i + 2)
            return false;
        out.push_back(uint8_t(value));
    }
    return true;
}

// Texts are kept as hexadecimal UTF-8 so that any byte survives one line.
std::string TextField(const std::string& text)
{
    return Hex(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Cursor over one line that consumes it word by word from the front. It holds a view, so the text
// must outlive it, as must the words it returns.
class Line
{
public:
    explicit Line(std::string_view text) : m_text(text) {}
    // Returns an empty word at the end of the line, which Number and Flag then reject as a missing
    // value.
    std::string_view Word()
    {
        while (!m_text.empty() && m_text.front() == ' ')
            m_text.remove_prefix(1);
        const size_t space = m_text.find(' ');
        std::string_view word = m_text.substr(0, space);
        m_text.remove_prefix(space == std::string_view::npos ? m_text.size() : space);
        return word;
    }
    template <typename T> bool Number(T& value)
    {
        std::string_view word = Word();
        auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
        // The whole word must be a number that fits T: "12x" stops early, and 300 read into a
        // uint8_t is out of range and fails instead of wrapping to 44.
        return !word.empty() && error == std::errc() && end == word.data() + word.size();
    }
    bool Flag(bool& value)
    {
        uint8_t number = 0;
        // Anything but 0 or 1 is an error and leaves the caller's value unchanged.
        if (!Number(number) || number > 1)
            return false;
        value = number == 1;
        return true;
    }
    bool Text(std::string& value)
    {
        std::vector<uint8_t> bytes;
        if (!Unhex(Word(), bytes))
            return false;
        value.assign(bytes.begin(), bytes.end());
        return true;
    }
    // Lets DecodeState refuse lines with surplus values and tells it where a list of variable
    // length stops.
    bool AtEnd()
    {
        while (!m_text.empty() && (m_text.front() == ' ' || m_text.front() == '\r'))
            m_text.remove_prefix(1);
        return m_text.empty();
    }

private:
    std::string_view m_text;
};

} // namespace

std::string EncodeState(const DriveState& state)
{
    std::ostringstream out;
    const DriveSettings& s = state.settings;
    out << kMagic << "\n";
    out << "tray " << (s.trayOpen ? "open" : "closed") << "\n";
    out << "prevent " << int(s.removalPrevented) << "\n";
    out << "write-parameters " << Hex(s.writeParameters.data(), s.writeParameters.size()) << "\n";
    out << "vendor-page " << Hex(s.vendorPage.data(), s.vendorPage.size()) << "\n";
    out << "speeds " << s.readSpeedRequest << " " << s.writeSpeedRequest << "\n";
    out << "pacing " << s.pacing << "\n";
    out << "progress-polls " << s.progressPolls << "\n";
    out << "generation " << s.mediumGeneration << "\n";
    if (!state.disc) {
        out << "medium none\n";
        return out.str();
    }
    const Disc& disc = *state.disc;
    const Disc::Raw raw = disc.ToRaw();
    out << "medium " << Traits(raw.kind).name << "\n";
    out << "disc " << int(raw.restrictedOverwrite) << " " << int(raw.formatted) << " "
        << raw.formattedCapacity << " " << raw.extent << " " << raw.closedSessions << " "
        << int(raw.finalized) << " " << raw.nextStart << "\n";
    out << "text " << TextField(disc.title) << " " << TextField(disc.performer) << " "
        << TextField(disc.timestamp) << "\n";
    if (!disc.catalog.empty())
        out << "catalog " << TextField(disc.catalog) << "\n";
    for (const auto& t : raw.tracks) {
        out << "track " << t.number << " " << t.session << " " << t.start << " " << t.pregapStart
            << " " << t.reservedSize << " " << t.written << " " << t.runOut << " " << int(t.closed)
            << " " << int(t.packet) << " " << int(t.fixedPacket) << " " << t.layout.hostBytes << " "
            << t.layout.userOffset << " " << int(t.layout.audio) << " " << TextField(t.title) << " "
            << TextField(t.performer);
        for (int32_t index : t.extraIndexes)
            out << " " << index;
        out << "\n";
        if (t.control != 0 || !t.isrc.empty())
            out << "track-q " << int(t.control) << " " << TextField(t.isrc) << "\n";
    }
    if (raw.cue) {
        const CueSession& cue = *raw.cue;
        out << "cue " << cue.firstAddress << " " << cue.leadOutAddress << " " << cue.nextWritable
            << " " << cue.leadInStart << " " << int(cue.textInLeadIn) << " "
            << Hex(cue.leadInSubchannel.data(), cue.leadInSubchannel.size()) << "\n";
        for (const auto& e : cue.entries)
            out << "cue-entry " << int(e.controlAddress) << " " << int(e.trackNumber) << " "
                << int(e.index) << " " << int(e.dataForm) << " " << int(e.scms) << " " << e.address
                << "\n";
        if (!cue.catalog.empty())
            out << "cue-catalog " << TextField(cue.catalog) << "\n";
        for (const auto& [track, isrc] : cue.isrcs)
            out << "cue-isrc " << int(track) << " " << TextField(isrc) << "\n";
    }
    out << "end\n";
    return out.str();
}

Result<DriveState> DecodeState(std::string_view text)
{
    DriveState state;
    std::optional<Disc::Raw> raw;
    std::string title, performer, timestamp, catalog;
    bool ended = false;
    bool sawMagic = false;
    size_t lineNumber = 0;
    auto bad = [&](const char* why) {
        return MakeError(ErrorKind::InvalidInput,
                         "state file line " + std::to_string(lineNumber) + ": " + why);
    };
    while (!text.empty()) {
        const size_t newline = text.find('\n');
        std::string_view lineText = text.substr(0, newline);
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        ++lineNumber;
        if (!lineText.empty() && lineText.back() == '\r')
            lineText.remove_suffix(1);
        if (!sawMagic) {
            if (lineText != kMagic)
                return bad("not a virtual recorder state file of version 1");
            sawMagic = true;
            continue;
        }
        if (lineText.empty())
            continue;
        if (ended)
            return bad("text after the end");
        Line line(lineText);
        const std::string_view key = line.Word();
        DriveSettings& s = state.settings;
        bool ok = true;
        if (key == "tray") {
            const std::string_view value = line.Word();
            ok = value == "open" || value == "closed";
            s.trayOpen = value == "open";
        } else if (key == "prevent") {
            ok = line.Flag(s.removalPrevented);
        } else if (key == "write-parameters" || key == "vendor-page") {
            std::vector<uint8_t> bytes;
            ok = Unhex(line.Word(), bytes);
            if (key == "write-parameters") {
                ok = ok && bytes.size() == s.writeParameters.size();
                if (ok)
                    std::copy(bytes.begin(), bytes.end(), s.writeParameters.begin());
            } else {
                ok = ok && bytes.size() == s.vendorPage.size();
                if (ok)
                    std::copy(bytes.begin(), bytes.end(), s.vendorPage.begin());
            }
        } else if (key == "speeds") {
            ok = line.Number(s.readSpeedRequest) && line.Number(s.writeSpeedRequest);
        } else if (key == "pacing") {
            ok = line.Number(s.pacing);
        } else if (key == "progress-polls") {
            ok = line.Number(s.progressPolls);
        } else if (key == "generation") {
            ok = line.Number(s.mediumGeneration);
        } else if (key == "medium") {
            const std::string_view name = line.Word();
            if (name != "none") {
                auto kind = MediumByName(name);
                ok = kind.has_value();
                if (ok) {
                    raw.emplace();
                    raw->kind = *kind;
                }
            }
        } else if (key == "disc" && raw) {
            ok = line.Flag(raw->restrictedOverwrite) && line.Flag(raw->formatted) &&
                 line.Number(raw->formattedCapacity) && line.Number(raw->extent) &&
                 line.Number(raw->closedSessions) && line.Flag(raw->finalized) &&
                 line.Number(raw->nextStart);
        } else if (key == "text" && raw) {
            ok = line.Text(title) && line.Text(performer) && line.Text(timestamp);
        } else if (key == "track" && raw) {
            Track t;
            ok = line.Number(t.number) && line.Number(t.session) && line.Number(t.start) &&
                 line.Number(t.pregapStart) && line.Number(t.reservedSize) &&
                 line.Number(t.written) && line.Number(t.runOut) && line.Flag(t.closed) &&
                 line.Flag(t.packet) && line.Flag(t.fixedPacket) &&
                 line.Number(t.layout.hostBytes) && line.Number(t.layout.userOffset) &&
                 line.Flag(t.layout.audio) && line.Text(t.title) && line.Text(t.performer);
            while (ok && !line.AtEnd()) {
                int32_t index = 0;
                ok = line.Number(index);
                t.extraIndexes.push_back(index);
            }
            ok = ok && t.number >= 1 && t.number <= MaxTrackNumber(raw->kind) && t.pregapStart <= t.start &&
                 (raw->tracks.empty() || raw->tracks.back().number < t.number);
            raw->tracks.push_back(std::move(t));
        } else if (key == "catalog" && raw) {
            ok = line.Text(catalog);
        } else if (key == "track-q" && raw && !raw->tracks.empty()) {
            ok = line.Number(raw->tracks.back().control) && line.Text(raw->tracks.back().isrc);
        } else if (key == "cue-catalog" && raw && raw->cue) {
            ok = line.Text(raw->cue->catalog);
        } else if (key == "cue-isrc" && raw && raw->cue) {
            uint8_t track = 0;
            std::string isrc;
            ok = line.Number(track) && line.Text(isrc);
            raw->cue->isrcs[track] = isrc;
        } else if (key == "cue" && raw) {
            CueSession cue;
            std::vector<uint8_t> subchannel;
            ok = line.Number(cue.firstAddress) && line.Number(cue.leadOutAddress) &&
                 line.Number(cue.nextWritable) && line.Number(cue.leadInStart) &&
                 line.Flag(cue.textInLeadIn) && Unhex(line.Word(), subchannel);
            cue.leadInSubchannel = std::move(subchannel);
            raw->cue = std::move(cue);
        } else if (key == "cue-entry" && raw && raw->cue) {
            CueEntry e;
            ok = line.Number(e.controlAddress) && line.Number(e.trackNumber) &&
                 line.Number(e.index) && line.Number(e.dataForm) && line.Number(e.scms) &&
                 line.Number(e.address);
            raw->cue->entries.push_back(e);
        } else if (key == "end") {
            ended = true;
        } else {
            return bad("unknown or misplaced key");
        }
        if (!ok || !line.AtEnd())
            return bad("malformed values");
    }
    if (!sawMagic)
        return bad("empty state file");
    if (raw) {
        if (!ended)
            return bad("the medium description is cut short");
        Disc disc = Disc::FromRaw(std::move(*raw));
        disc.title = title;
        disc.performer = performer;
        disc.timestamp = timestamp;
        disc.catalog = catalog;
        state.disc = std::move(disc);
    }
    return state;
}

Result<DriveState> LoadStateFile(const std::string& path)
{
    // Only a path that does not exist counts as an empty drive. Other access errors go on to the
    // open below and are reported, so an unreadable state is not taken for an empty one. A file
    // that exists but has no content is an error from DecodeState.
    if (::access(path.c_str(), F_OK) != 0 && errno == ENOENT)
        return DriveState{};
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return MakeError(ErrorKind::Io, "cannot read " + path + ": " + std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    auto state = DecodeState(text.str());
    if (!state)
        return MakeError(ErrorKind::InvalidInput, path + ": " + state.GetError().message);
    return state;
}

Status SaveStateFile(const std::string& path, const DriveState& state)
{
    // Placed beside the target so that the rename stays within one file system and can replace the
    // old file in a single step.
    const std::string temporary = path + ".new";
    const std::string text = EncodeState(state);
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file)
        return MakeError(ErrorKind::Io, "cannot write " + temporary + ": " + std::strerror(errno));
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Buffered data may reach the disk only at this point, so a full disk can show up here first.
    // The file is closed even when the write failed.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        // The reason is saved first because remove may overwrite errno.
        const std::string reason = std::strerror(errno);
        std::remove(temporary.c_str());
        return MakeError(ErrorKind::Io, "cannot write " + path + ": " + reason);
    }
    return {};
}

} // namespace quillmere::vdrive
