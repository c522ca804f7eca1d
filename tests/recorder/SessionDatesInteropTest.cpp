// File dates of a session carried into the next one, each session recorded in a zone of its own
// (TZ of the command line's process): xorriso reads the primary, Joliet and Rock Ridge trees of
// both sessions, and every file must show the instant of its source in each of them.

#include "RecorderHarness.h"

#include <algorithm>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

using quillmere::test::CommandResult;
using quillmere::test::Quote;
using quillmere::test::RecorderHarness;
using quillmere::test::RunCommand;
using Dates = std::map<std::string, int64_t>;

namespace {

// Summer and winter instants, so that a zone with daylight saving time has both of its offsets.
const Dates kFirst = {{"summer.txt", 1784116800}, {"winter.txt", 1768478400}}; // 2026-07-15, -01-15
const Dates kSecond = {{"added.txt", 1775044805}};                             // 2026-04-01

CommandResult CliIn(const std::string& zone, const std::string& arguments)
{
    return RunCommand("TZ=" + Quote(zone) + " " + std::string(QUILLMERE_BINARY_DIR) +
                      "/cli/quillmere-cli " + arguments);
}

std::string SourceOf(const RecorderHarness& h, const std::string& name, const Dates& files)
{
    const auto root = h.Folder() / name;
    std::string arguments;
    for (const auto& [file, seconds] : files) {
        quillmere::test::WriteFile(root / file, file);
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        utimensat(AT_FDCWD, (root / file).c_str(), times, 0);
        arguments += " " + Quote((root / file).string());
    }
    return arguments;
}

// The modification times of the files of one tree of the session at `start`, as xorriso
// restores them ("ecma119": primary, "norock": Joliet, "any": Rock Ridge), names in lower case.
Dates DatesOf(const RecorderHarness& h, const std::filesystem::path& iso, uint32_t start,
              const std::string& tree)
{
    const auto out = h.Folder() / ("x-" + tree + "-" + std::to_string(start));
    std::filesystem::remove_all(out);
    RunCommand("xorriso -read_fs " + tree + " -load sbsector " + std::to_string(start) +
               " -osirrox on -indev " + Quote(iso.string()) + " -extract / " + Quote(out.string()));
    Dates dates;
    std::error_code error;
    for (const auto& file : std::filesystem::directory_iterator(out, error)) {
        struct stat info
        {
        };
        if (stat(file.path().c_str(), &info) != 0)
            continue;
        std::string name = file.path().filename().string();
        std::transform(name.begin(), name.end(), name.begin(), ::tolower);
        dates[name] = int64_t(info.st_mtime);
    }
    return dates;
}

// The modification times of the files of the UDF tree 7-Zip finds in an image read from block 0
// ("Path = old.txt" then "Modified = 2026-07-15 12:00:00.000000", printed in UTC).
Dates UdfDatesOf(const std::filesystem::path& iso)
{
    std::istringstream listing(RunCommand("TZ=UTC 7z l -slt -tudf " + Quote(iso.string())).output);
    Dates dates;
    std::string line, path;
    while (std::getline(listing, line)) {
        if (line.starts_with("Path = "))
            path = line.substr(7);
        std::tm fields{};
        if (line.starts_with("Modified = ") && path.ends_with(".txt") &&
            strptime(line.c_str() + 11, "%Y-%m-%d %H:%M:%S", &fields))
            dates[path] = int64_t(timegm(&fields));
    }
    return dates;
}

} // namespace

TEST(SessionDatesInterop, CarriedFilesKeepTheirInstantWhateverZoneRecordsEachSession)
{
    const struct
    {
        const char* first;
        const char* second;
        const char*
            firstOptions; // without Rock Ridge, the next session's times come from the dates
    } cases[] = {
        {"UTC", "Europe/Berlin", " --rock-ridge"},
        {"Europe/Berlin", "America/New_York", " --rock-ridge"},
        {"America/New_York", "Asia/Kolkata", " --no-rock-ridge"},
        {"Asia/Kolkata", "UTC", " --no-rock-ridge"},
    };
    Dates both = kFirst;
    both.insert(kSecond.begin(), kSecond.end());
    for (const auto& c : cases) {
        const std::string label = std::string(c.first) + " then " + c.second + c.firstOptions;
        RecorderHarness h("session-dates");
        ASSERT_TRUE(h.Insert("dvd+r"));
        auto burn =
            CliIn(c.first, std::string("burn") + c.firstOptions + SourceOf(h, "one", kFirst));
        ASSERT_EQ(burn.status, 0) << label << "\n" << burn.output;
        burn = CliIn(c.second, "burn --rock-ridge --import-last" + SourceOf(h, "two", kSecond));
        ASSERT_EQ(burn.status, 0) << label << "\n" << burn.output;

        const auto iso = h.Export();
        const uint32_t second = h.LastSessionStart();
        ASSERT_GT(second, 0u) << label;
        for (const char* tree : {"ecma119", "norock", "any"}) {
            EXPECT_EQ(DatesOf(h, iso, 0, tree), kFirst) << label << ", first session, " << tree;
            EXPECT_EQ(DatesOf(h, iso, second, tree), both) << label << ", second session, " << tree;
        }
    }
}

// A session without Rock Ridge gives its successor's UDF times from the recorded dates alone.
TEST(SessionDatesInterop, UdfTimesOfCarriedFilesKeepTheirInstant)
{
    RecorderHarness h("session-dates-udf");
    ASSERT_TRUE(h.Insert("dvd+rw"));
    auto burn =
        CliIn("America/New_York", "burn --udf --no-rock-ridge" + SourceOf(h, "one", kFirst));
    ASSERT_EQ(burn.status, 0) << burn.output;
    burn = CliIn("Europe/Berlin", "burn --udf --import-last" + SourceOf(h, "two", kSecond));
    ASSERT_EQ(burn.status, 0) << burn.output;
    Dates both = kFirst;
    both.insert(kSecond.begin(), kSecond.end());
    EXPECT_EQ(UdfDatesOf(h.Export()), both);
}
