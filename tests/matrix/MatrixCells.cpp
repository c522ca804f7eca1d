// The cells of the fault matrix: which faults each job meets, on which media.

#include "MatrixCell.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace quillmere::test {

namespace {

const std::vector<std::string> kMedia = {"cd-r",  "cd-rw",  "dvd-r",    "dvd-rw",
                                         "dvd-rw-ro", "dvd+r", "dvd+rw", "dvd+r-dl",
                                         "dvd-ram", "bd-r", "bd-re", "hddvd-r"};

bool Rewritable(const std::string& medium)
{
    return medium == "cd-rw" || medium == "dvd-rw" || medium == "dvd-rw-ro" ||
           medium == "dvd+rw" || medium == "dvd-ram" || medium == "bd-re";
}


Fault Rules(std::string name, std::vector<std::string> rules)
{
    return Fault{std::move(name), std::move(rules), Action::None, 0, false, 0};
}

Fault Timed(std::string name, Action action, double delay)
{
    Fault fault = Rules(std::move(name), {});
    fault.action = action;
    fault.delay = delay;
    fault.paced = true;
    return fault;
}

// An action that lands while the drive closes the session: long operations answer "in
// progress", which the recorder polls every few seconds.
Fault InClose(std::string name, Action action)
{
    Fault fault = Rules(std::move(name), {});
    fault.action = action;
    fault.delay = 1.5;
    fault.progressPolls = 1;
    return fault;
}

// Faults of every job that writes to the disc.
std::vector<Fault> WriteFaults()
{
    return {
        Rules("write-start", {"block:{start}"}),
        Rules("write-mid", {"block:{mid}=3/0C/00"}),
        Rules("write-mid-hardware", {"block:{mid}=4/44/00"}),
        Rules("write-mid-address", {"block:{mid}=5/21/02"}),
        Rules("write-mid-calibration", {"block:{mid}=3/73/03"}),
        Rules("write-end", {"block:{end}"}),
        Rules("busy", {"busy:3"}),
        Rules("busy-period", {"busy:1.5s"}),
        Rules("not-ready", {"not-ready:3"}),
        Rules("not-ready-period", {"not-ready:1.5s"}),
        Rules("buffer-full", {"buffer-full:4"}),
        Rules("sync-refused", {"refuse:sync"}),
        Rules("close-refused", {"refuse:close"}),
        Rules("close-refused-always",
              {"refuse:close", "refuse:close", "refuse:close", "refuse:close", "refuse:close"}),
        Rules("medium-change-start", {"medium-change"}),
        Timed("medium-change-mid", Action::ChangeMedium, 1.5),
        Timed("abort-start", Action::Interrupt, 0.3),
        Timed("abort-mid", Action::Interrupt, 1.5),
        InClose("abort-close", Action::Interrupt),
        Timed("kill-mid", Action::Kill, 1.5),
        InClose("kill-close", Action::Kill),
        Timed("source-vanish", Action::Vanish, 1.5),
        Timed("source-shrink", Action::Shrink, 1.5),
        Timed("source-grow", Action::Grow, 1.5),
        Timed("second-job", Action::SecondJob, 1.0),
    };
}

std::vector<Fault> VerifyFaults()
{
    return {
        Rules("read-start", {"read:{start}"}),
        Rules("read-mid", {"read:{mid}=3/11/00"}),
        Rules("read-mid-always", {"read:{mid}", "read:{mid}", "read:{mid}", "read:{mid}",
                                  "read:{mid}", "read:{mid}", "read:{mid}", "read:{mid}"}),
        Rules("read-end", {"read:{end}=3/11/05"}),
    };
}

std::vector<Fault> EraseFaults()
{
    return {
        Rules("blank-refused", {"refuse:blank"}),
        Rules("format-refused", {"refuse:format"}),
        Rules("write-start", {"write:1"}),
        Rules("busy", {"busy:3"}),
        Rules("not-ready", {"not-ready:3"}),
        Rules("medium-change-start", {"medium-change"}),
        InClose("abort-in-operation", Action::Interrupt),
        InClose("kill-in-operation", Action::Kill),
    };
}

std::vector<Fault> AudioFaults()
{
    return {
        Rules("cue-refused", {"refuse:cue-sheet"}),
        Rules("write-start", {"write:1"}),
        Rules("write-mid", {"block:{mid}"}),
        Rules("write-mid-hardware", {"block:{mid}=4/44/00"}),
        Rules("write-end", {"block:{end}"}),
        Rules("busy", {"busy:3"}),
        Rules("not-ready", {"not-ready:3"}),
        Rules("sync-refused", {"refuse:sync"}),
        Rules("close-refused", {"refuse:close"}),
        Rules("medium-change-start", {"medium-change"}),
        Timed("abort-mid", Action::Interrupt, 1.5),
        Timed("kill-mid", Action::Kill, 1.5),
        Timed("source-shrink", Action::Shrink, 1.5),
        Timed("source-vanish", Action::Vanish, 1.5),
        Timed("second-job", Action::SecondJob, 1.0),
    };
}

std::vector<Fault> ImageFaults()
{
    Fault full = Rules("disk-full", {});
    full.action = Action::DiskFull;
    return {full};
}

bool Applies(Job job, const std::string& medium)
{
    switch (job) {
    case Job::Overwrite:
        return Overwritable(medium);
    case Job::EraseQuick:
    case Job::EraseFull:
        return Rewritable(medium);
    case Job::AudioDao:
    case Job::AudioTao:
        return medium == "cd-r" || medium == "cd-rw";
    case Job::ImageFile:
        return medium == "none";
    default:
        return medium != "none";
    }
}

std::vector<Fault> FaultsOf(Job job)
{
    std::vector<Fault> faults{Rules("none", {})};
    std::vector<Fault> more;
    switch (job) {
    case Job::BurnNew:
    case Job::BurnImport:
    case Job::Overwrite:
    case Job::BurnImage:
        more = WriteFaults();
        break;
    case Job::Verify:
        more = VerifyFaults();
        break;
    case Job::EraseQuick:
    case Job::EraseFull:
        more = EraseFaults();
        break;
    case Job::AudioDao:
    case Job::AudioTao:
        more = AudioFaults();
        if (job == Job::AudioTao)
            std::erase_if(more, [](const Fault& f) { return f.name == "cue-refused"; });
        break;
    case Job::ImageFile:
        more = ImageFaults();
        break;
    }
    faults.insert(faults.end(), more.begin(), more.end());
    return faults;
}

} // namespace

// A sequential DVD-RW becomes overwritable with its first burn.
bool Overwritable(const std::string& medium)
{
    return medium == "dvd-rw" || medium == "dvd-rw-ro" || medium == "dvd+rw" ||
           medium == "dvd-ram" || medium == "bd-re";
}

const char* JobName(Job job)
{
    switch (job) {
    case Job::BurnNew:
        return "burn";
    case Job::BurnImport:
        return "import";
    case Job::Overwrite:
        return "overwrite";
    case Job::BurnImage:
        return "burn-image";
    case Job::Verify:
        return "verify";
    case Job::EraseQuick:
        return "erase";
    case Job::EraseFull:
        return "erase-full";
    case Job::AudioDao:
        return "audio-dao";
    case Job::AudioTao:
        return "audio-tao";
    case Job::ImageFile:
        return "image";
    }
    return "?";
}

std::vector<Cell> AllCells()
{
    std::vector<Cell> cells;
    std::vector<std::string> media = kMedia;
    media.push_back("none");
    for (Job job : {Job::BurnNew, Job::BurnImport, Job::Overwrite, Job::BurnImage, Job::Verify,
                    Job::EraseQuick, Job::EraseFull, Job::AudioDao, Job::AudioTao,
                    Job::ImageFile}) {
        for (const auto& medium : media) {
            if (!Applies(job, medium)) {
                // Where the job does not apply, only its refusal is checked.
                const bool refusable = medium != "none" && job != Job::Overwrite &&
                                       job != Job::ImageFile;
                if (refusable)
                    cells.push_back(Cell{job, medium, Rules("refused", {})});
                continue;
            }
            for (const auto& fault : FaultsOf(job))
                cells.push_back(Cell{job, medium, fault});
        }
    }
    return cells;
}

bool InSlice(const Cell& cell)
{
    // Each job on one medium with its plain run and a fault of each family; the timed faults
    // once each, on one DVD.
    static const std::set<std::pair<std::string, std::string>> picked = {
        {"burn/dvd+r", "none"},
        {"burn/dvd+r", "write-mid"},
        {"burn/cd-r", "close-refused"},
        {"burn/dvd-r", "sync-refused"},
        {"burn/dvd+r", "busy"},
        {"burn/dvd+r", "abort-mid"},
        {"burn/dvd+r", "kill-mid"},
        {"burn/dvd+r", "source-shrink"},
        {"burn/dvd+r", "second-job"},
        {"import/dvd+r", "write-end"},
        {"import/bd-r", "none"},
        {"overwrite/dvd+rw", "write-mid"},
        {"overwrite/bd-re", "sync-refused"},
        {"burn-image/dvd-r", "none"},
        {"burn-image/dvd+r", "write-mid"},
        {"verify/dvd+r", "read-mid-always"},
        {"verify/cd-r", "none"},
        {"erase/cd-rw", "blank-refused"},
        {"erase-full/dvd+rw", "none"},
        {"erase/dvd-r", "refused"},
        {"audio-dao/cd-r", "none"},
        {"audio-dao/cd-r", "cue-refused"},
        {"audio-tao/cd-rw", "write-mid"},
        {"audio-dao/dvd+r", "refused"},
        {"image/none", "none"},
        {"image/none", "disk-full"},
    };
    return picked.count({std::string(JobName(cell.job)) + "/" + cell.medium, cell.fault.name}) > 0;
}

std::string CellName(const Cell& cell)
{
    const std::string raw =
        std::string(JobName(cell.job)) + "_" + cell.medium + "_" + cell.fault.name;
    std::string name;
    for (char c : raw) {
        if (c == '+')
            name += "plus";
        else
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

} // namespace quillmere::test
