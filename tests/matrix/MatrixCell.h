#pragma once
// One cell of the fault matrix: a job of quillmere-cli on one medium of the virtual recorder, with
// one fault armed before it or done to it while it runs.

#include <string>
#include <vector>

namespace quillmere::test {

enum class Job
{
    BurnNew,    // files on a blank disc
    BurnImport, // a second session that carries the first one's files
    Overwrite,  // a new tree over the old one on an overwritable disc
    BurnImage,  // an image file from sector 0
    Verify,     // a burn read back and compared
    EraseQuick,
    EraseFull,
    AudioDao,
    AudioTao,
    ImageFile, // an image file written on the computer's disk
};

// What is done to the job besides the fault rules armed before it.
enum class Action
{
    None,
    Interrupt,   // SIGINT (Ctrl+C) after `delay` seconds
    Kill,        // SIGKILL after `delay` seconds; the next job runs on what was left
    ChangeMedium, // the drive reports a medium change after `delay` seconds
    Vanish,      // the largest source is deleted after `delay` seconds
    Shrink,      // ... cut to half its length
    Grow,        // ... made longer
    SecondJob,   // a second burn is started after `delay` seconds
    DiskFull,    // the output file may grow to 2 MB only (an image file on a full disk)
};

struct Fault
{
    std::string name;
    // Rules for `vdrive fault`, with {start}, {mid} and {end} standing for the first, a middle
    // and the last block the job writes (or reads back) in its fault-free run.
    std::vector<std::string> rules;
    Action action = Action::None;
    double delay = 0;
    bool paced = false;       // writes paced so that the job lasts long enough to be hit
    int progressPolls = 0;    // long operations answer "in progress" this often
};

struct Cell
{
    Job job = Job::BurnNew;
    std::string medium;
    Fault fault;
};

std::vector<Cell> AllCells();
// A short part of the matrix: every job and every kind of fault at least once.
bool InSlice(const Cell& cell);
std::string CellName(const Cell& cell);
// DVD+RW, DVD-RAM, BD-RE and DVD-RW: a new tree over the old one instead of a new session.
bool Overwritable(const std::string& medium);
const char* JobName(Job job);

} // namespace quillmere::test
