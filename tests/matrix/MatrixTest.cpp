// The fault matrix: every job of quillmere-cli on every medium of the virtual recorder, under every
// fault the recorder can arm. After each cell the disc is read back (the recorder's export, read
// by xorriso, the audio BIN by its cue) and what the program said is held against it: exit status
// 0 only when every file of the job is there byte for byte, otherwise a failure that names its
// cause; earlier sessions intact; no session left open; no temporary file left behind; and the
// next job on the disc works.

#include "CellRun.h"
#include "MatrixCell.h"
#include "recorder/RecorderHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <regex>
#include <set>

namespace fs = std::filesystem;
using namespace quillmere::test;
using Files = std::map<std::string, std::string>;

namespace quillmere::test {
// Cells are named in test output by their job, medium and fault.
void PrintTo(const Cell& cell, std::ostream* out)
{
    *out << CellName(cell);
}
} // namespace quillmere::test

namespace {

// Deterministic contents that differ at every offset, so that a block in the wrong place shows.
std::string Pattern(size_t size, uint32_t seed)
{
    std::string bytes(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = char(x >> 24);
    }
    return bytes;
}

const Files kFirst = {
    {"/first/keep.txt", "kept from the first session\n"},
    {"/first/data.bin", Pattern(300000, 1)},
    {"/shared.txt", "old"},
};
const Files kNext = {{"/next/after.txt", "the job after the fault\n"}};

Files JobFiles(bool paced)
{
    return {
        {"/job/big.bin", Pattern(paced ? 10 << 20 : 2 << 20, 2)},
        {"/job/small.txt", "small file of the job\n"},
        {"/job/empty.dat", ""},
        {"/shared.txt", "new contents, longer than the old"},
    };
}

// A CD-audio WAVE file (44-byte header) of the given length in frames of 1/75 s.
std::string Wave(uint32_t frames, uint32_t seed)
{
    const std::string pcm = Pattern(size_t(frames) * 2352, seed);
    std::string header = "RIFF....WAVEfmt ";
    auto le = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            header.push_back(char(v >> (8 * i)));
    };
    le(16, 4);
    le(1, 2);
    le(2, 2);
    le(44100, 4);
    le(176400, 4);
    le(4, 2);
    le(16, 2);
    header += "data";
    le(uint32_t(pcm.size()), 4);
    const uint32_t riff = uint32_t(header.size() + pcm.size() - 8);
    for (int i = 0; i < 4; ++i)
        header[4 + i] = char(riff >> (8 * i));
    return header + pcm;
}

bool IsAudio(Job job)
{
    return job == Job::AudioDao || job == Job::AudioTao;
}
bool IsErase(Job job)
{
    return job == Job::EraseQuick || job == Job::EraseFull;
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Faults the drive recovers from: the job must succeed.
bool MustSucceed(const Fault& fault)
{
    static const std::set<std::string> recovering = {
        "none", "busy", "busy-period", "not-ready", "not-ready-period", "buffer-full",
        "medium-change-start", "second-job"};
    return recovering.count(fault.name) > 0;
}

// What the message of a failed job must name, as a pattern over its lower-case output.
std::string Cause(const Cell& cell)
{
    const std::string& name = cell.fault.name;
    if (name.rfind("write-", 0) == 0 || name == "sync-refused")
        return "error";
    if (name.rfind("read-", 0) == 0)
        return "verif|read|error";
    if (name.rfind("close-refused", 0) == 0)
        return "clos|fixation|error";
    if (name.rfind("abort", 0) == 0)
        return "abort";
    if (name == "source-vanish")
        return "error opening|no such|missing|vanish|changed";
    if (name == "source-shrink" || name == "source-grow")
        return "shorter|changed|size|error";
    if (name == "blank-refused" || name == "format-refused" || name == "cue-refused")
        return "erase|format|cue|error|fail";
    if (name == "medium-change-mid")
        return "medium|changed|error";
    if (name == "disk-full")
        return "space|too large|write";
    if (name == "refused")
        return "cannot|not |no |refus|only|needs";
    return ".";
}

struct Geometry
{
    int64_t start = 0;
    int64_t end = 0; // the last block
};

// The blocks a job added: its new tracks, or on an overwritable disc what it recorded beyond
// the earlier end.
struct DiscLayout
{
    std::set<std::pair<int64_t, int64_t>> tracks; // start, size
    int64_t recordedUpTo = 0;
    bool Empty() const { return tracks.empty() && recordedUpTo == 0; }
};

DiscLayout ParseLayout(const std::string& status)
{
    DiscLayout layout;
    static const std::regex track(R"(track \d+: start (-?\d+), size (\d+) blocks)");
    for (auto it = std::sregex_iterator(status.begin(), status.end(), track);
         it != std::sregex_iterator(); ++it)
        layout.tracks.insert({std::stoll((*it)[1]), std::stoll((*it)[2])});
    static const std::regex recorded(R"(recorded up to block (\d+))");
    std::smatch m;
    if (std::regex_search(status, m, recorded))
        layout.recordedUpTo = std::stoll(m[1]);
    return layout;
}

std::optional<Geometry> Added(const DiscLayout& before, const DiscLayout& after)
{
    Geometry g{INT64_MAX, INT64_MIN};
    for (const auto& [start, size] : after.tracks) {
        if (before.tracks.count({start, size}) || size == 0)
            continue;
        g.start = std::min(g.start, start);
        g.end = std::max(g.end, start + size - 1);
    }
    if (g.start == INT64_MAX && after.recordedUpTo > before.recordedUpTo) {
        g.start = before.recordedUpTo;
        g.end = after.recordedUpTo - 1;
    }
    if (g.start == INT64_MAX)
        return std::nullopt;
    return g;
}

std::string Substitute(std::string rule, const Geometry& g)
{
    const std::pair<const char*, int64_t> names[] = {
        {"{start}", g.start}, {"{mid}", g.start + (g.end - g.start) / 2}, {"{end}", g.end}};
    for (const auto& [name, value] : names)
        for (size_t at; (at = rule.find(name)) != std::string::npos;)
            rule.replace(at, std::strlen(name), std::to_string(value));
    return rule;
}

size_t RegularFilesBelow(const fs::path& root)
{
    size_t count = 0;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error);
         it != fs::recursive_directory_iterator(); ++it)
        if (it->is_regular_file(error))
            ++count;
    return count;
}

// The tracks of an exported audio disc: the PCM of each track from its INDEX 01 to the next
// track's INDEX 00 (or the end of the BIN).
std::vector<std::string> AudioTracks(const fs::path& base)
{
    const std::string bin = ReadFile(base.string() + ".bin");
    const std::string cue = ReadFile(base.string() + ".cue");
    static const std::regex index(R"(INDEX (\d\d) (\d\d):(\d\d):(\d\d))");
    std::vector<std::pair<int, size_t>> marks; // index number, byte offset
    for (auto it = std::sregex_iterator(cue.begin(), cue.end(), index);
         it != std::sregex_iterator(); ++it) {
        const size_t frames =
            (std::stoul((*it)[2]) * 60 + std::stoul((*it)[3])) * 75 + std::stoul((*it)[4]);
        marks.push_back({std::stoi((*it)[1]), frames * 2352});
    }
    std::vector<std::string> tracks;
    for (size_t i = 0; i < marks.size(); ++i) {
        if (marks[i].first != 1)
            continue;
        size_t end = bin.size();
        for (size_t j = i + 1; j < marks.size(); ++j)
            if (marks[j].first <= 1) {
                end = marks[j].second;
                break;
            }
        if (marks[i].second <= bin.size())
            tracks.push_back(bin.substr(marks[i].second, std::max(end, marks[i].second) -
                                                             marks[i].second));
    }
    return tracks;
}

// A track holds a source when it starts with its PCM and what follows is silence (padding).
bool TrackHolds(const std::string& track, const std::string& wave)
{
    const std::string pcm = wave.substr(44);
    if (track.size() < pcm.size() || track.compare(0, pcm.size(), pcm) != 0)
        return false;
    return std::all_of(track.begin() + long(pcm.size()), track.end(),
                       [](char c) { return c == 0; });
}

bool Applies(const Cell& cell)
{
    return cell.fault.name != "refused";
}

class CellFixture
{
public:
    explicit CellFixture(const Cell& cell)
        : m_cell(cell), m_h("matrix"), m_tmp(m_h.Folder() / "tmp"),
          m_jobFiles(JobFiles(cell.fault.paced))
    {
        fs::create_directories(m_tmp);
    }

    const std::string Cli() const
    {
        return std::string(QUILLMERE_BINARY_DIR) + "/cli/quillmere-cli";
    }

    // The medium inserted and what the job starts from recorded on it.
    void Prepare()
    {
        const Job job = m_cell.job;
        m_jobSource = m_h.Source("job", m_jobFiles);
        m_waves.clear();
        if (IsAudio(job)) {
            const uint32_t frames = m_cell.fault.paced ? 75 * 20 : 75 * 5;
            for (uint32_t i = 0; i < 3; ++i) {
                m_waves.push_back(Wave(i == 1 ? frames : frames / 2 + 7, 10 + i));
                WriteFile(WavePath(i), m_waves.back());
            }
        }
        if (m_cell.medium == "none")
            return;
        ASSERT_EQ(m_h.Cli("vdrive insert " + m_cell.medium).status, 0);
        ASSERT_EQ(m_h.Cli("vdrive set progress-polls=0").status, 0);
        if (job == Job::BurnImport || job == Job::Overwrite || IsErase(job) ||
            m_cell.fault.name == "refused") {
            const auto first = m_h.Source("first", kFirst);
            const auto burn = m_h.Cli("burn" + Contents(first));
            ASSERT_EQ(burn.status, 0) << burn.output;
        }
        if (job == Job::BurnImage) {
            const auto built =
                m_h.Cli("image -o " + Quote(ImagePath().string()) + Contents(m_jobSource));
            ASSERT_EQ(built.status, 0) << built.output;
        }
        m_h.Cli(std::string("vdrive set progress-polls=") +
                std::to_string(m_cell.fault.progressPolls));
        if (m_cell.fault.paced)
            m_h.Cli(IsAudio(job) ? "vdrive set pacing=1000" : "vdrive set pacing=2000");
    }

    fs::path WavePath(uint32_t i) const
    {
        return m_h.Folder() / "waves" / ("track" + std::to_string(i) + ".wav");
    }
    fs::path ImagePath() const { return m_h.Folder() / "source.iso"; }
    fs::path OutputFolder() const { return m_h.Folder() / "out"; }

    std::string JobCommand() const
    {
        const std::string cli = Quote(Cli());
        const std::string files = Contents(m_jobSource);
        const std::string waves =
            " " + Quote(WavePath(0).string()) + " " + Quote(WavePath(1).string());
        switch (m_cell.job) {
        case Job::BurnNew:
        case Job::Overwrite:
            return cli + " burn" + files;
        case Job::BurnImport:
            return cli + " burn --import-last" + files;
        case Job::BurnImage:
            return cli + " burn-image " + Quote(ImagePath().string());
        case Job::Verify:
            return cli + " burn --verify" + files;
        case Job::EraseQuick:
            return cli + " erase";
        case Job::EraseFull:
            return cli + " erase --full";
        case Job::AudioDao:
            return cli + " audio" + waves;
        case Job::AudioTao:
            return cli + " audio --tao" + waves;
        case Job::ImageFile:
            return cli + " image -o " + Quote((OutputFolder() / "out.iso").string()) + files;
        }
        return {};
    }

    // The source whose change the job should notice.
    fs::path ChangedSource() const
    {
        if (IsAudio(m_cell.job))
            return WavePath(1);
        if (m_cell.job == Job::BurnImage)
            return ImagePath();
        return m_jobSource / "job" / "big.bin";
    }

    // Runs the job with the fault; returns its status and output.
    CommandResult RunJob(const std::vector<std::string>& rules)
    {
        fs::create_directories(OutputFolder());
        for (const auto& rule : rules) {
            const auto armed = m_h.Cli("vdrive fault " + Quote(rule));
            EXPECT_EQ(armed.status, 0) << rule << "\n" << armed.output;
        }
        std::string script = "exec " + JobCommand();
        const Fault& fault = m_cell.fault;
        if (fault.action == Action::DiskFull)
            script = "trap '' XFSZ; ulimit -f 4096; " + script; // 2 MB in 512-byte blocks
        CellRun run(script, m_tmp, m_h.Folder() / "job.out");
        CommandResult second;
        if (fault.action != Action::None && fault.action != Action::DiskFull) {
            std::this_thread::sleep_for(std::chrono::duration<double>(fault.delay));
            const fs::path source = ChangedSource();
            switch (fault.action) {
            case Action::Interrupt:
                run.Signal(SIGINT);
                break;
            case Action::Kill:
                run.Signal(SIGKILL);
                break;
            case Action::ChangeMedium:
                m_h.Cli("vdrive fault medium-change");
                break;
            case Action::Vanish:
                fs::remove(source);
                break;
            case Action::Shrink:
                fs::resize_file(source, fs::file_size(source) / 2);
                break;
            case Action::Grow: {
                std::ofstream(source, std::ios::app | std::ios::binary) << Pattern(1 << 20, 9);
                break;
            }
            case Action::SecondJob:
                second = m_h.Cli("burn" + Contents(m_h.Source("next", kNext)));
                break;
            default:
                break;
            }
            // Once the fault has landed, the rest of the job (a CD's lead-out) need not take
            // real time.
            m_h.Cli("vdrive set pacing=off");
        }
        CommandResult result;
        result.status = run.Wait();
        result.output = run.Output();
        // What follows (the checks, the next job) runs at full speed, on a drive whose fault
        // has passed (a fault the job never reached is not the next job's).
        if (m_cell.medium != "none") {
            m_h.Cli("vdrive set pacing=off");
            m_h.Cli("vdrive set progress-polls=0");
            m_h.Cli("vdrive fault clear");
        }
        if (fault.action == Action::SecondJob) {
            EXPECT_EQ(second.status, 1) << "a second job was accepted during the first\n"
                                        << second.output;
            EXPECT_NE(second.output.find("in use by another job"), std::string::npos)
                << second.output;
        }
        return result;
    }

    // The fault-free run of the job, which gives the blocks the fault rules aim at.
    std::optional<Geometry> Reference()
    {
        Prepare();
        const DiscLayout before = ParseLayout(m_h.Cli("vdrive status").output);
        std::optional<Geometry> geometry;
        if (m_cell.job == Job::Verify) {
            // The blocks written are the blocks read back.
            m_h.Cli("vdrive set progress-polls=0");
        }
        const auto run = m_h.Cli(JobCommand().substr(Quote(Cli()).size() + 1));
        EXPECT_EQ(run.status, 0) << "the fault-free run failed\n" << run.output;
        geometry = Added(before, ParseLayout(m_h.Cli("vdrive status").output));
        m_h.Cli("vdrive eject");
        m_h.Cli("vdrive fault clear");
        fs::remove_all(m_h.Folder() / "job");
        fs::remove_all(OutputFolder());
        return geometry;
    }

    const Cell& m_cell;
    RecorderHarness m_h;
    fs::path m_tmp;
    Files m_jobFiles;
    fs::path m_jobSource;
    std::vector<std::string> m_waves;
};

bool NeedsGeometry(const Fault& fault)
{
    return std::any_of(fault.rules.begin(), fault.rules.end(),
                       [](const std::string& r) { return r.find('{') != std::string::npos; });
}

// Every file on the disc is one the jobs gave, with that job's contents: nothing half-written
// or left from a failed session is listed.
void ExpectNoPhantoms(const Files& disc, const std::vector<Files>& sources)
{
    for (const auto& [path, content] : disc) {
        const bool known = std::any_of(sources.begin(), sources.end(), [&](const Files& s) {
            auto it = s.find(path);
            return it != s.end() && it->second == content;
        });
        EXPECT_TRUE(known) << "the disc lists " << path << " (" << content.size()
                           << " bytes) with contents no job gave it";
    }
}

void ExpectContains(const Files& disc, const Files& wanted, const char* what)
{
    for (const auto& [path, content] : wanted) {
        auto it = disc.find(path);
        EXPECT_TRUE(it != disc.end() && it->second == content) << what << ": " << path;
    }
}

class Matrix : public ::testing::TestWithParam<Cell>
{
};

TEST_P(Matrix, WhatTheJobSaysIsTrueOfTheDiscAndTheNextJobWorks)
{
    const Cell& cell = GetParam();
    CellFixture f(cell);
    auto& h = f.m_h;
    std::vector<std::string> rules = cell.fault.rules;
    if (NeedsGeometry(cell.fault)) {
        const auto geometry = f.Reference();
        ASSERT_TRUE(geometry) << "the fault-free run recorded nothing";
        for (auto& rule : rules)
            rule = Substitute(rule, *geometry);
    }
    f.Prepare();
    if (HasFatalFailure())
        return;
    const Files before = cell.medium == "none" ? Files{} : h.DiscFiles("before");
    const Files original = f.m_jobFiles;
    const std::string originalImage =
        cell.job == Job::BurnImage ? ReadFile(f.ImagePath()) : std::string();
    const auto job = f.RunJob(rules);
    const Files current = ReadTree(f.m_jobSource);
    const std::string output = Lower(job.output);
    SCOPED_TRACE(CellName(cell) + " ended with " + std::to_string(job.status) + ":\n" +
                 job.output);

    // The exit status is one the program documents.
    const bool killed = cell.fault.action == Action::Kill && job.status == 128 + SIGKILL;
    const bool interrupted = cell.fault.action == Action::Interrupt;
    if (!killed) {
        EXPECT_TRUE(job.status == 0 || job.status == 1 || (interrupted && job.status == 3));
    }
    if (MustSucceed(cell.fault) && cell.fault.name != "refused") {
        EXPECT_EQ(job.status, 0) << "the drive recovered; the job should have succeeded";
    }
    if (cell.fault.name == "refused") {
        EXPECT_EQ(job.status, 1);
        EXPECT_EQ(h.DiscFiles("refused"), before) << "a refused job changed the disc";
    }
    if (job.status != 0 && !killed) {
        EXPECT_TRUE(std::regex_search(output, std::regex(Cause(cell))))
            << "the message does not name the cause (" << Cause(cell) << ")";
    }
    if (interrupted && job.status == 3) {
        EXPECT_NE(output.find("abort"), std::string::npos);
    }

    // Success only over the job's whole data.
    const std::string status = h.Cli("vdrive status").output;
    if (job.status == 0 && cell.fault.name != "refused") {
        if (IsAudio(cell.job)) {
            const auto exported = h.Folder() / "audio";
            h.Cli("vdrive export " + Quote(exported.string()));
            const auto tracks = AudioTracks(exported);
            ASSERT_GE(tracks.size(), 2u);
            EXPECT_TRUE(TrackHolds(tracks[tracks.size() - 2], f.m_waves[0]));
            EXPECT_TRUE(TrackHolds(tracks.back(), f.m_waves[1]));
        } else if (IsErase(cell.job)) {
            EXPECT_TRUE(h.DiscFiles("erased").empty()) << "the erased disc still lists files";
        } else if (cell.job == Job::ImageFile) {
            const auto out = f.OutputFolder() / "out.iso";
            const auto extracted = h.Folder() / "image-extracted";
            RunCommand("xorriso -osirrox on -indev " + Quote(out.string()) + " -extract / " +
                       Quote(extracted.string()));
            EXPECT_EQ(ReadTree(extracted), f.m_jobFiles);
        } else {
            const Files disc = h.DiscFiles("after");
            const Files expected =
                cell.job == Job::BurnImport ? Merge(kFirst, original) : original;
            const Files expectedNow =
                cell.job == Job::BurnImport ? Merge(kFirst, current) : current;
            EXPECT_TRUE(disc == expected || disc == expectedNow)
                << "success was reported but the disc does not hold the job's files";
            if (cell.job == Job::BurnImage) {
                const std::string& image = originalImage;
                const std::string exported = ReadFile(h.Export());
                EXPECT_TRUE(exported.size() >= image.size() &&
                            exported.compare(0, image.size(), image) == 0)
                    << "the disc does not start with the image";
            }
        }
    }
    if (cell.job == Job::ImageFile && job.status != 0) {
        EXPECT_EQ(RegularFilesBelow(f.OutputFolder()), 0u) << "a failed image left its file";
    }

    // Earlier sessions intact; no session left open by a job that ended.
    if (cell.job == Job::BurnImport && !Overwritable(cell.medium)) {
        const auto iso = h.Export("first.iso");
        const auto out = h.Folder() / "first-extracted";
        RunCommand("xorriso -load sbsector 0 -osirrox on -indev " + Quote(iso.string()) +
                   " -extract / " + Quote(out.string()));
        EXPECT_EQ(ReadTree(out), kFirst) << "the first session was damaged";
    }
    if (cell.job == Job::BurnImport && Overwritable(cell.medium) && job.status != 0) {
        const Files disc = h.DiscFiles("kept");
        EXPECT_TRUE(disc == kFirst || disc == Merge(kFirst, original))
            << "a failed burn left neither the old tree nor the new one";
    }
    // A session the drive refused to close stays open, as the message says, and so does a
    // disc-at-once session whose closing flush was refused; the next job closes it.
    const bool leftOpen = output.find("could not be closed") != std::string::npos ||
                          (cell.job == Job::AudioDao &&
                           output.find("could not write its cache") != std::string::npos);
    if (!killed && !leftOpen && cell.medium != "none") {
        EXPECT_EQ(status.find("last session incomplete"), std::string::npos)
            << "the job left its session open\n" << status;
    }

    // The next job.
    if (cell.medium == "none") {
        const auto again = h.Cli(f.JobCommand().substr(Quote(f.Cli()).size() + 1));
        EXPECT_EQ(again.status, 0) << "the next image failed\n" << again.output;
    } else if (IsAudio(cell.job) && Applies(cell)) {
        const bool complete = status.find("disc status: complete") != std::string::npos;
        // A disc-at-once session cut off (its host killed, its closing flush refused) has no
        // lead-out: the next job closes it first, which ends a CD-R that the recording did not
        // fill to its end, and must say so; only an erase brings a CD-RW back.
        const bool cutOff = cell.job == Job::AudioDao &&
                            (killed || output.find("could not write its cache") != std::string::npos);
        if ((complete || cutOff) && cell.medium == "cd-rw") {
            const auto erase = h.Cli("erase");
            EXPECT_EQ(erase.status, 0) << erase.output;
        }
        const auto next = h.Cli("audio --tao " + Quote(f.WavePath(2).string()));
        if (cutOff && cell.medium == "cd-r" &&
            next.output.find("cannot take another session") != std::string::npos) {
            EXPECT_EQ(next.status, 1) << next.output;
        } else if (complete && cell.medium == "cd-r") {
            EXPECT_EQ(next.status, 1) << next.output;
            EXPECT_TRUE(std::regex_search(next.output, std::regex("cannot be written|not writable")))
                << next.output;
        } else {
            EXPECT_EQ(next.status, 0) << "the next audio job failed\n" << next.output;
            if (next.status == 0) {
                const auto exported = h.Folder() / "next-audio";
                h.Cli("vdrive export " + Quote(exported.string()));
                const auto tracks = AudioTracks(exported);
                EXPECT_TRUE(!tracks.empty() && TrackHolds(tracks.back(), f.m_waves[2]));
            }
        }
    } else {
        const auto nextSource = h.Source("next", kNext);
        const bool complete = status.find("disc status: complete") != std::string::npos &&
                              !Overwritable(cell.medium);
        bool erased = false;
        if (IsErase(cell.job) && job.status != 0 && Applies(cell)) {
            const auto erase = h.Cli("erase");
            EXPECT_EQ(erase.status, 0) << "erasing after the failed erase\n" << erase.output;
            erased = true;
        }
        const bool blank = erased || status.find("disc status: empty") != std::string::npos ||
                           (IsErase(cell.job) && job.status == 0);
        auto next = h.Cli(std::string("burn") + (blank ? "" : " --import-last") +
                          Contents(nextSource));
        if (next.status != 0 && next.output.find("could not close it") != std::string::npos) {
            // The drive still refuses to close the open session: the refusal names the drive's
            // reason, and once the drive closes again the disc takes the next session.
            EXPECT_EQ(next.output.find("NO ADDITIONAL SENSE"), std::string::npos) << next.output;
            h.Cli("vdrive fault clear");
            next = h.Cli(std::string("burn --import-last") + Contents(nextSource));
        }
        if (complete) {
            EXPECT_EQ(next.status, 1) << next.output;
            EXPECT_NE(next.output.find("cannot be written"), std::string::npos) << next.output;
        } else {
            EXPECT_EQ(next.status, 0) << "the next job failed\n" << next.output;
            const Files disc = h.DiscFiles("next");
            ExpectContains(disc, kNext, "the next job's file is missing");
            if (blank) {
                EXPECT_EQ(disc, kNext) << "files survived the erase";
            }
            ExpectNoPhantoms(disc, {kFirst, original, current, kNext});
            // What the next job must still carry from before: the earlier tree where the job
            // failed (or an overwrite that failed after switching to the new one), the job's
            // own files where it succeeded.
            std::vector<Files> carried;
            if (cell.fault.name == "refused")
                carried = {kFirst};
            else if (cell.job == Job::BurnImport)
                carried = {job.status == 0 ? Merge(kFirst, original) : kFirst};
            else if (cell.job == Job::Overwrite)
                carried = job.status == 0 ? std::vector<Files>{original}
                                          : std::vector<Files>{kFirst, original};
            else if (job.status == 0 && !IsErase(cell.job))
                carried = {original};
            if (!carried.empty()) {
                const bool kept = std::any_of(carried.begin(), carried.end(), [&](const Files& c) {
                    return std::all_of(c.begin(), c.end(), [&](const auto& file) {
                        // A file the failed job recorded whole may stand in for the old one.
                        auto it = disc.find(file.first);
                        return it != disc.end() &&
                               (it->second == file.second ||
                                (original.count(file.first) &&
                                 it->second == original.at(file.first)));
                    });
                });
                EXPECT_TRUE(kept) << "files the disc held before the next job are no longer "
                                     "carried";
            }
        }
    }

    // Nothing left in the temporary folder.
    // A killed audio job cannot remove its scratch folder; the next run empties it of the WAVE
    // files and leaves the folder with its owner mark.
    size_t left = RegularFilesBelow(f.m_tmp);
    if (killed && IsAudio(cell.job)) {
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(f.m_tmp, error))
            if (entry.path().filename() == "owner")
                --left;
    }
    EXPECT_EQ(left, 0u) << "temporary files were left behind";
}

std::string Name(const ::testing::TestParamInfo<Cell>& info)
{
    return CellName(info.param);
}

std::vector<Cell> Select(bool slice)
{
    std::vector<Cell> cells = AllCells();
    std::erase_if(cells, [slice](const Cell& c) { return InSlice(c) != slice; });
    return cells;
}

INSTANTIATE_TEST_SUITE_P(Slice, Matrix, ::testing::ValuesIn(Select(true)), Name);
INSTANTIATE_TEST_SUITE_P(Rest, Matrix, ::testing::ValuesIn(Select(false)), Name);

} // namespace
