#include "audio/CueSheetFile.h"

#include "audio/CueLayout.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace quillmere::audio {

namespace {

bool IsUtf8(const std::string& text)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        if (c >= 0xF0 && c < 0xF8) {
            extra = 3;
        } else if (c >= 0xE0) {
            extra = c < 0xF0 ? 2 : 9;
        } else if (c >= 0xC2) {
            extra = 1;
        } else if (c >= 0x80) {
            return false;
        }
        if (extra == 9 || i + extra >= text.size()) {
            return false;
        }
        for (size_t k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2) {
                return false;
            }
        }
        i += extra + 1;
    }
    return true;
}

std::string Latin1ToUtf8(const std::string& text)
{
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Splits a line into words; a double-quoted word may hold spaces.
std::vector<std::string> Words(const std::string& line, bool& unterminated)
{
    std::vector<std::string> words;
    unterminated = false;
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
            continue;
        }
        std::string word;
        if (line[i] == '"') {
            const size_t end = line.find('"', i + 1);
            if (end == std::string::npos) {
                unterminated = true;
                return words;
            }
            word = line.substr(i + 1, end - i - 1);
            i = end + 1;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
                word += line[i++];
            }
        }
        words.push_back(word);
    }
    return words;
}

// "MM:SS:FF" in frames; -1 when it is not one.
int64_t ParseTime(const std::string& text)
{
    int minutes = 0;
    int seconds = 0;
    int frames = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%d:%d:%d%c", &minutes, &seconds, &frames, &tail) != 3 ||
        minutes < 0 || seconds < 0 || seconds >= 60 || frames < 0 || frames >= 75) {
        return -1;
    }
    return MsfToFrames(minutes, seconds, frames);
}

std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

} // namespace

size_t CueSheet::TrackCount() const
{
    size_t count = 0;
    for (const CueSheetSource& file : files) {
        count += static_cast<size_t>(std::count_if(file.tracks.begin(), file.tracks.end(),
                                                   [](const auto& t) { return !t.continued; }));
    }
    return count;
}

std::optional<uint8_t> RecordableTrackType(const std::string& type)
{
    if (type == "AUDIO") {
        return ttAudio;
    }
    if (type == "MODE1/2352") {
        return ttMode1_2352;
    }
    if (type == "MODE2/2352") {
        return ttMode2_2352;
    }
    return std::nullopt;
}

bool HasCueSheetExtension(const std::string& path)
{
    return path.size() > 4 && Upper(path.substr(path.size() - 4)) == ".CUE";
}

Result<CueSheet> ParseCueSheet(const std::string& given, const std::filesystem::path& folder)
{
    std::string text = given;
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) {
        text.erase(0, 3);
    }
    if (!IsUtf8(text)) {
        text = Latin1ToUtf8(text);
    }
    CueSheet sheet;
    std::istringstream lines(text);
    size_t lineNumber = 0;
    auto bad = [&lineNumber](const std::string& why) {
        return MakeError(ErrorKind::InvalidInput,
                         "CUE sheet line " + std::to_string(lineNumber) + ": " + why);
    };
    int64_t lastIndexInFile = -1;
    for (std::string line; std::getline(lines, line);) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        bool unterminated = false;
        const std::vector<std::string> words = Words(line, unterminated);
        if (unterminated) {
            return bad("a quoted text has no closing quote");
        }
        if (words.empty()) {
            continue;
        }
        const std::string keyword = Upper(words[0]);
        const size_t arguments = words.size() - 1;
        CueSheetTrack* track = sheet.files.empty() || sheet.files.back().tracks.empty()
                                   ? nullptr
                                   : &sheet.files.back().tracks.back();
        // What is said of a track goes to its first part, also when it runs on into this file.
        CueSheetTrack* first = track;
        for (size_t f = sheet.files.size(); first && first->continued && f-- > 1;) {
            if (!sheet.files[f - 1].tracks.empty()) {
                first = &sheet.files[f - 1].tracks.back();
            }
        }
        auto needs = [&](size_t count) { return arguments >= count; };
        if (keyword == "REM" || keyword == "CDTEXTFILE") {
            continue;
        }
        if (keyword == "CATALOG") {
            if (!needs(1) || !IsCatalogNumber(words[1])) {
                return bad("CATALOG needs a catalog number of 13 digits");
            }
            sheet.catalog = words[1];
        } else if (keyword == "TITLE" || keyword == "PERFORMER" || keyword == "SONGWRITER") {
            if (!needs(1)) {
                return bad(keyword + " needs a text");
            }
            std::string& target =
                keyword == "TITLE"
                    ? (first ? first->title : sheet.title)
                    : (keyword == "PERFORMER" ? (first ? first->performer : sheet.performer)
                                              : (first ? first->songwriter : sheet.songwriter));
            target = words[1];
        } else if (keyword == "FILE") {
            if (!needs(1)) {
                return bad("FILE needs a file name");
            }
            const std::filesystem::path name(words[1]);
            sheet.files.push_back(
                {name.is_absolute() ? name : folder / name, arguments >= 2 ? Upper(words[2]) : "", {}});
            lastIndexInFile = -1;
        } else if (keyword == "TRACK") {
            if (sheet.files.empty()) {
                return bad("TRACK before any FILE");
            }
            char* end = nullptr;
            const long number = needs(2) ? std::strtol(words[1].c_str(), &end, 10) : 0;
            if (!needs(2) || !end || *end != '\0' || number < 1 || number > 99) {
                return bad("TRACK needs a number from 1 to 99 and a type");
            }
            const size_t count = sheet.TrackCount();
            int previous = 0;
            for (const CueSheetSource& file : sheet.files) {
                if (!file.tracks.empty()) {
                    previous = file.tracks.back().number;
                }
            }
            if (count > 0 && number != previous + 1) {
                return bad("track " + std::to_string(number) + " follows track " +
                           std::to_string(previous) + "; tracks must be numbered in order");
            }
            if (track && track->indexes.empty()) {
                return bad("track " + std::to_string(track->number) + " has no INDEX 01");
            }
            CueSheetTrack added;
            added.number = static_cast<int>(number);
            added.type = Upper(words[2]);
            added.line = lineNumber;
            sheet.files.back().tracks.push_back(added);
        } else if (keyword == "INDEX") {
            if (!track && sheet.TrackCount() == 0) {
                return bad("INDEX before any TRACK");
            }
            CueSheetSource* before = nullptr;
            for (CueSheetSource& file : sheet.files) {
                if (!file.tracks.empty()) {
                    before = &file;
                }
            }
            if (!track && before->tracks.back().indexes.empty()) {
                // "TRACK" written before its "FILE": the track begins with this file.
                sheet.files.back().tracks.push_back(before->tracks.back());
                before->tracks.pop_back();
                track = &sheet.files.back().tracks.back();
            } else if (!track) {
                // A new file that goes on with the track before it.
                const CueSheetTrack* last = &before->tracks.back();
                CueSheetTrack part;
                part.number = last->number;
                part.type = last->type;
                part.continued = true;
                part.line = lineNumber;
                sheet.files.back().tracks.push_back(part);
                track = &sheet.files.back().tracks.back();
            }
            char* end = nullptr;
            const long number = needs(2) ? std::strtol(words[1].c_str(), &end, 10) : -1;
            const int64_t at = needs(2) ? ParseTime(words[2]) : -1;
            if (!end || *end != '\0' || number < 0 || number > 99 || at < 0) {
                return bad("INDEX needs a number from 0 to 99 and a time MM:SS:FF");
            }
            // The index points of a track that runs on into this file go on from its last one.
            int last = -1;
            for (const CueSheetSource& file : sheet.files) {
                for (const CueSheetTrack& t : file.tracks) {
                    if (t.number == track->number && !t.indexes.empty()) {
                        last = t.indexes.back().first;
                    }
                }
            }
            const int expected = last < 0 ? (number == 0 ? 0 : 1) : last + 1;
            if (number != expected) {
                return bad("INDEX " + words[1] + " of track " + std::to_string(track->number) +
                           " is out of order");
            }
            if (at <= lastIndexInFile) {
                return bad("INDEX " + words[1] + " of track " + std::to_string(track->number) +
                           " does not come after the index point before it");
            }
            lastIndexInFile = at;
            track->indexes.emplace_back(static_cast<int>(number), at);
        } else if (keyword == "PREGAP" || keyword == "POSTGAP") {
            const int64_t frames = track && needs(1) ? ParseTime(words[1]) : -1;
            if (frames < 0) {
                return bad(keyword + " needs a track and a time MM:SS:FF");
            }
            if (keyword == "PREGAP" && (track->continued || !track->indexes.empty())) {
                return bad("PREGAP comes before the track's index points");
            }
            (keyword == "PREGAP" ? track->pregap : track->postgap) = frames;
        } else if (keyword == "ISRC") {
            if (!first || !needs(1) || !IsIsrc(Upper(words[1]))) {
                return bad("ISRC needs a track and a code of 12 characters (CCOOOYYNNNNN)");
            }
            first->isrc = Upper(words[1]);
        } else if (keyword == "FLAGS") {
            if (!first) {
                return bad("FLAGS before any TRACK");
            }
            for (size_t i = 1; i < words.size(); ++i) {
                const std::string flag = Upper(words[i]);
                if (flag == "PRE") {
                    first->preEmphasis = true;
                } else if (flag == "DCP") {
                    first->copyPermitted = true;
                } else if (flag != "4CH" && flag != "SCMS") {
                    return bad("unknown flag " + words[i]);
                }
            }
        } else {
            return bad("unknown keyword " + words[0]);
        }
    }
    if (sheet.TrackCount() == 0) {
        return MakeError(ErrorKind::InvalidInput, "the CUE sheet names no track");
    }
    for (const CueSheetSource& file : sheet.files) {
        if (file.tracks.empty()) {
            return MakeError(ErrorKind::InvalidInput,
                             "the CUE sheet's file " + file.path.string() + " has no track");
        }
        for (const CueSheetTrack& t : file.tracks) {
            bool hasOne = false;
            for (const CueSheetSource& other : sheet.files) {
                for (const CueSheetTrack& part : other.tracks) {
                    hasOne = hasOne || (part.number == t.number &&
                                        std::any_of(part.indexes.begin(), part.indexes.end(),
                                                    [](const auto& index) { return index.first == 1; }));
                }
            }
            if (!hasOne) {
                return MakeError(ErrorKind::InvalidInput,
                                 "track " + std::to_string(t.number) + " of the CUE sheet has no INDEX 01");
            }
        }
    }
    return sheet;
}

Result<CueSheet> ReadCueSheet(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return MakeError(ErrorKind::Io, "cannot open the CUE sheet " + path.string());
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        return MakeError(ErrorKind::Io, "cannot read the CUE sheet " + path.string());
    }
    auto sheet = ParseCueSheet(text.str(), path.parent_path());
    if (!sheet) {
        return MakeError(sheet.GetError().kind, path.string() + ": " + sheet.GetError().message);
    }
    return sheet;
}

} // namespace quillmere::audio
