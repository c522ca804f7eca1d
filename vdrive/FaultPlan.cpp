#include "FaultPlan.h"

#include <charconv>
#include <cstdio>

namespace quillmere::vdrive {

namespace {

Error Bad(std::string_view text, const char* why)
{
    return MakeError(ErrorKind::InvalidInput, "fault \"" + std::string(text) + "\": " + why);
}

// Succeeds only if the whole text is one number, so "12x", "+5" and " 5" fail, as does a value too
// large for 64 bits. A leading minus is accepted, so callers check the range themselves. After a
// failure such as "12x" the value may already have been overwritten.
bool ParseInteger(std::string_view text, int64_t& value, int base = 10)
{
    if (text.empty())
        return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc() && end == text.data() + text.size();
}

// Reads three hexadecimal parts: "3/0C/00" gives 3, 12 and 0. The third part takes the rest of the
// text, so a fourth part makes it fail on the extra slash. The target is assigned only after the
// three parts pass, so a failure leaves the caller's sense as it was.
bool ParseSense(std::string_view text, Sense& sense)
{
    int64_t parts[3];
    for (int i = 0; i < 3; ++i) {
        const size_t slash = text.find('/');
        std::string_view part = i < 2 ? text.substr(0, slash) : text;
        if ((i < 2 && slash == std::string_view::npos) || !ParseInteger(part, parts[i], 16) ||
            parts[i] < 0 || parts[i] > (i == 0 ? 0xF : 0xFF))
            return false;
        if (i < 2)
            text.remove_prefix(slash + 1);
    }
    sense = Sense{uint8_t(parts[0]), uint8_t(parts[1]), uint8_t(parts[2])};
    return true;
}

// "N" or "Ts" (seconds, may have a fraction).
bool ParsePeriod(std::string_view text, int64_t& count, double& seconds)
{
    if (!text.empty() && text.back() == 's') {
        text.remove_suffix(1);
        double value = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // Written as a negated comparison so that a NaN, which from_chars accepts, is refused
        // along with zero and negative periods.
        if (error != std::errc() || end != text.data() + text.size() || !(value > 0))
            return false;
        // "2.5s" gives seconds 2.5 and count 0. A seconds value above zero is what marks a timed
        // fault later on; the counted form leaves seconds at its default of 0.
        seconds = value;
        count = 0;
        return true;
    }
    return ParseInteger(text, count) && count > 0;
}

std::string SenseText(const Sense& sense)
{
    char text[16];
    std::snprintf(text, sizeof text, "%X/%02X/%02X", sense.key, sense.asc, sense.ascq);
    return text;
}

} // namespace

Result<Fault> ParseFault(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    const size_t colon = text.find(':');
    const std::string_view name = text.substr(0, colon);
    std::string_view argument = colon == std::string_view::npos ? "" : text.substr(colon + 1);
    std::string_view senseText;
    if (const size_t equals = argument.find('='); equals != std::string_view::npos) {
        senseText = argument.substr(equals + 1);
        argument = argument.substr(0, equals);
    }
    Fault fault;
    auto takeSense = [&](Sense fallback) {
        fault.sense = fallback;
        return senseText.empty() || ParseSense(senseText, fault.sense);
    };
    if (name == "write") {
        fault.kind = FaultKind::NthWrite;
        if (!ParseInteger(argument, fault.count) || fault.count < 1)
            return Bad(text, "expected write:N with N from 1");
        if (!takeSense(sense::kWriteError))
            return Bad(text, "expected the sense as K/AA/QQ in hexadecimal");
        return fault;
    }
    if (name == "block" || name == "read") {
        const bool read = name == "read";
        fault.kind = read ? FaultKind::ReadAtBlock : FaultKind::WriteAtBlock;
        if (!ParseInteger(argument, fault.block))
            return Bad(text, read ? "expected read:LBA" : "expected block:LBA");
        if (!takeSense(read ? sense::kUnrecoveredReadError : sense::kWriteError))
            return Bad(text, "expected the sense as K/AA/QQ in hexadecimal");
        return fault;
    }
    if (name == "busy" || name == "not-ready") {
        fault.kind = name == "busy" ? FaultKind::Busy : FaultKind::NotReady;
        if (!ParsePeriod(argument, fault.count, fault.seconds) || !senseText.empty())
            return Bad(text, "expected a command count N or a period such as 2.5s");
        fault.sense = sense::kBecomingReady;
        return fault;
    }
    if (name == "buffer-full") {
        fault.kind = FaultKind::BufferFull;
        if (!ParseInteger(argument, fault.count) || fault.count < 1 || !senseText.empty())
            return Bad(text, "expected buffer-full:N with N from 1");
        fault.sense = sense::kLongWriteInProgress;
        return fault;
    }
    if (name == "refuse") {
        Sense fallback;
        if (argument == "cue-sheet") {
            fault.kind = FaultKind::RefuseCueSheet;
            fallback = sense::kInvalidFieldInParameterList;
        } else if (argument == "blank") {
            fault.kind = FaultKind::RefuseBlank;
            fallback = Sense{0x3, 0x51, 0x00}; // ERASE FAILURE
        } else if (argument == "format") {
            fault.kind = FaultKind::RefuseFormat;
            fallback = Sense{0x3, 0x31, 0x01}; // FORMAT COMMAND FAILED
        } else if (argument == "sync") {
            fault.kind = FaultKind::RefuseSync;
            fallback = sense::kWriteError;
        } else if (argument == "close") {
            fault.kind = FaultKind::RefuseClose;
            fallback = Sense{0x3, 0x72, 0x00}; // SESSION FIXATION ERROR
        } else {
            return Bad(text, "expected refuse:cue-sheet, refuse:blank, refuse:format, "
                             "refuse:sync or refuse:close");
        }
        if (!takeSense(fallback))
            return Bad(text, "expected the sense as K/AA/QQ in hexadecimal");
        return fault;
    }
    if (name == "medium-change") {
        if (colon != std::string_view::npos)
            return Bad(text, "medium-change takes no argument");
        fault.kind = FaultKind::MediumChange;
        fault.sense = sense::kMediumMayHaveChanged;
        return fault;
    }
    return Bad(text, "unknown fault (write, block, read, busy, not-ready, buffer-full, refuse, "
                     "medium-change)");
}

std::string FormatFault(const Fault& fault)
{
    char seconds[40];
    std::snprintf(seconds, sizeof seconds, "%.17gs", fault.seconds);
    const std::string period = fault.seconds > 0 ? seconds : std::to_string(fault.count);
    switch (fault.kind) {
    case FaultKind::NthWrite:
        return "write:" + std::to_string(fault.count) + "=" + SenseText(fault.sense);
    case FaultKind::WriteAtBlock:
        return "block:" + std::to_string(fault.block) + "=" + SenseText(fault.sense);
    case FaultKind::ReadAtBlock:
        return "read:" + std::to_string(fault.block) + "=" + SenseText(fault.sense);
    case FaultKind::Busy:
        return "busy:" + period;
    case FaultKind::NotReady:
        return "not-ready:" + period;
    case FaultKind::BufferFull:
        return "buffer-full:" + std::to_string(fault.count);
    case FaultKind::RefuseCueSheet:
        return "refuse:cue-sheet=" + SenseText(fault.sense);
    case FaultKind::RefuseBlank:
        return "refuse:blank=" + SenseText(fault.sense);
    case FaultKind::RefuseFormat:
        return "refuse:format=" + SenseText(fault.sense);
    case FaultKind::RefuseSync:
        return "refuse:sync=" + SenseText(fault.sense);
    case FaultKind::RefuseClose:
        return "refuse:close=" + SenseText(fault.sense);
    case FaultKind::MediumChange:
        return "medium-change";
    }
    return {};
}

FaultPlan FaultPlan::Parse(std::string_view text, std::vector<std::string>* problems)
{
    FaultPlan plan;
    while (!text.empty()) {
        const size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        // For a last line without a newline, npos + 1 would wrap to 0, nothing would be removed
        // and the loop would not end.
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string_view::npos || line[first] == '#')
            continue;
        auto fault = ParseFault(line);
        if (fault)
            plan.m_faults.push_back(*fault);
        else if (problems)
            problems->push_back(fault.GetError().message);
    }
    return plan;
}

std::string FaultPlan::Format() const
{
    std::string text;
    for (const auto& fault : m_faults)
        text += FormatFault(fault) + "\n";
    return text;
}

FaultOutcome FaultPlan::BeforeCommand(bool& changed, std::chrono::steady_clock::time_point now)
{
    FaultOutcome outcome;
    for (auto it = m_faults.begin(); it != m_faults.end();) {
        Fault& fault = *it;
        if (fault.kind == FaultKind::MediumChange) {
            outcome.sense = fault.sense;
            it = m_faults.erase(it);
            changed = true;
            return outcome;
        }
        if (fault.kind != FaultKind::Busy && fault.kind != FaultKind::NotReady) {
            ++it;
            continue;
        }
        bool active = true;
        bool usedUp = false;
        if (fault.seconds > 0) {
            if (!fault.startedAt)
                fault.startedAt = now;
            const double elapsed = std::chrono::duration<double>(now - *fault.startedAt).count();
            active = elapsed < fault.seconds;
            usedUp = !active;
        } else {
            usedUp = --fault.count <= 0;
        }
        if (active) {
            if (fault.kind == FaultKind::Busy)
                outcome.busy = true;
            else
                outcome.sense = fault.sense;
        }
        if (usedUp) {
            it = m_faults.erase(it);
            changed = true;
        } else {
            if (fault.seconds == 0)
                changed = true;
            ++it;
        }
        if (active)
            return outcome;
    }
    return outcome;
}

// Unlike BeforeCommand this goes through the whole list, so several write counters count the same
// write. The first fault in list order supplies the sense; others that fire on this write are
// erased as well.
FaultOutcome FaultPlan::BeforeWrite(int64_t address, int64_t count, bool& changed)
{
    FaultOutcome outcome;
    for (auto it = m_faults.begin(); it != m_faults.end();) {
        Fault& fault = *it;
        bool fire = false;
        if (fault.kind == FaultKind::NthWrite) {
            changed = true;
            fire = --fault.count <= 0;
        } else if (fault.kind == FaultKind::WriteAtBlock) {
            // The range is half open: address 100 with count 16 covers blocks 100 to 115.
            fire = fault.block >= address && fault.block < address + count;
        } else if (fault.kind == FaultKind::BufferFull) {
            changed = true;
            fire = --fault.count <= 0;
            // The sense is given while the count lasts, not just at its end; fire merely decides
            // the removal. "buffer-full:2" thus stops two writes.
            if (!outcome.sense)
                outcome.sense = fault.sense;
            if (fire) {
                it = m_faults.erase(it);
                continue;
            }
            ++it;
            continue;
        }
        if (fire) {
            if (!outcome.sense)
                outcome.sense = fault.sense;
            it = m_faults.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    return outcome;
}

std::optional<Sense> FaultPlan::BeforeRead(int64_t address, int64_t count, bool& changed)
{
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (it->kind == FaultKind::ReadAtBlock && it->block >= address &&
            it->block < address + count) {
            const Sense sense = it->sense;
            m_faults.erase(it);
            changed = true;
            return sense;
        }
    }
    return std::nullopt;
}

std::optional<Sense> FaultPlan::BeforeRefusable(FaultKind kind, bool& changed)
{
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (it->kind == kind) {
            // Copied before the erase, which destroys the entry. One entry goes per call, so two
            // equal refuse lines refuse two commands.
            const Sense sense = it->sense;
            m_faults.erase(it);
            changed = true;
            return sense;
        }
    }
    return std::nullopt;
}

} // namespace quillmere::vdrive
