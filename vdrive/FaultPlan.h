#pragma once
// Faults armed for the virtual recorder, one per line of the file "faults" in its state folder:
//
//   write:N=K/AA/QQ        the N-th WRITE (10) from now fails with sense key K, ASC AA, ASCQ QQ
//                          (hexadecimal; "=K/AA/QQ" may be left out: 3/0C/00, write error)
//   block:LBA=K/AA/QQ      the first WRITE (10) that covers block LBA fails (LBA decimal, may be
//                          negative)
//   read:LBA=K/AA/QQ       the first READ (10) that covers block LBA fails (default 3/11/00,
//                          unrecovered read error); armed N times, N reads of it fail
//   busy:N | busy:Ts       the next N commands, or all commands for T seconds, end with BUSY status
//   not-ready:N | not-ready:Ts   ... end with NOT READY, 04/01 (becoming ready)
//   buffer-full:N          the next N WRITE (10) commands end with NOT READY, 04/08
//   refuse:cue-sheet|blank|format[=K/AA/QQ]   the next such command fails (by default with
//                          5/26/00, 3/51/00 erase failure, 3/31/01 format command failed)
//   refuse:sync[=K/AA/QQ]  the next SYNCHRONIZE CACHE that follows a WRITE (10) fails (3/0C/00:
//                          a write error reported late)
//   refuse:close[=K/AA/QQ] the next CLOSE TRACK/SESSION fails (3/72/00, session fixation error)
//   medium-change          the next command reports UNIT ATTENTION, 28/00
//
// A fault is used up when it fires. Blank lines and lines starting with "#" are ignored.

#include "Sense.h"
#include "common/Result.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere::vdrive {

enum class FaultKind : uint8_t
{
    NthWrite,
    WriteAtBlock,
    ReadAtBlock,
    Busy,
    NotReady,
    BufferFull,
    RefuseCueSheet,
    RefuseBlank,
    RefuseFormat,
    RefuseSync,
    RefuseClose,
    MediumChange,
};

struct Fault
{
    FaultKind kind = FaultKind::NthWrite;
    int64_t count = 1;  // writes or commands still to pass / to answer
    int64_t block = 0;  // WriteAtBlock, ReadAtBlock
    double seconds = 0; // Busy, NotReady: a period instead of a count
    Sense sense;        // for the write and refuse faults
    // Set once a timed period has begun (not kept in the file: the period starts on first use).
    std::optional<std::chrono::steady_clock::time_point> startedAt;
};

Result<Fault> ParseFault(std::string_view text);
std::string FormatFault(const Fault& fault);

// What the armed faults make of one command.
struct FaultOutcome
{
    bool busy = false;
    std::optional<Sense> sense;
};

class FaultPlan
{
public:
    // Parses the whole file; lines that do not parse are reported and skipped.
    static FaultPlan Parse(std::string_view text, std::vector<std::string>* problems = nullptr);
    std::string Format() const;
    bool Empty() const { return m_faults.empty(); }
    const std::vector<Fault>& Faults() const { return m_faults; }
    void Add(Fault fault) { m_faults.push_back(std::move(fault)); }

    // Called for every command before it runs; true in changed when the plan was used up in part.
    // now: the command's time, which timed periods are measured against.
    FaultOutcome BeforeCommand(bool& changed,
                               std::chrono::steady_clock::time_point now =
                                   std::chrono::steady_clock::now());
    // Called for a WRITE (10) of blocks [address, address + count).
    FaultOutcome BeforeWrite(int64_t address, int64_t count, bool& changed);
    // Called for a READ (10) of blocks [address, address + count).
    std::optional<Sense> BeforeRead(int64_t address, int64_t count, bool& changed);
    // Called for SEND CUE SHEET, BLANK, FORMAT UNIT, SYNCHRONIZE CACHE and CLOSE TRACK/SESSION.
    std::optional<Sense> BeforeRefusable(FaultKind kind, bool& changed);

private:
    std::vector<Fault> m_faults;
};

} // namespace quillmere::vdrive
