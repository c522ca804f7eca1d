#pragma once
// Runs quillmere-cli against the virtual recorder in a folder of the test's own and reads what
// the recorder exported with xorriso, so that a test can compare every file on the disc with its
// source.

#include "TestFolder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/wait.h>

namespace quillmere::test {

struct CommandResult
{
    int status = -1;
    std::string output; // stdout and stderr together
};

inline std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

inline CommandResult RunCommand(const std::string& command)
{
    CommandResult result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, got);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

inline void WriteFile(const std::filesystem::path& path, const std::string& content)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every regular file below root by its path relative to root ("/a/b.txt").
inline std::map<std::string, std::string> ReadTree(const std::filesystem::path& root)
{
    std::map<std::string, std::string> files;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         it != std::filesystem::recursive_directory_iterator(); ++it)
        if (it->is_regular_file())
            files["/" + std::filesystem::relative(it->path(), root).string()] =
                ReadFile(it->path());
    return files;
}

// The children of a source folder as burn arguments, so that they land in the disc's root.
inline std::string Contents(const std::filesystem::path& root)
{
    std::string arguments;
    for (const auto& child : std::filesystem::directory_iterator(root))
        arguments += " " + Quote(child.path().string());
    return arguments;
}

// The files of b added to a, replacing those of the same path.
inline std::map<std::string, std::string> Merge(std::map<std::string, std::string> a,
                                                const std::map<std::string, std::string>& b)
{
    for (const auto& [path, content] : b)
        a[path] = content;
    return a;
}

class RecorderHarness
{
public:
    explicit RecorderHarness(const std::string& name) : m_folder(name)
    {
        setenv("QUILLMERE_VDRIVE_DIR", (m_folder.Path() / "vdrive").c_str(), 1);
    }

    const std::filesystem::path& Folder() const { return m_folder.Path(); }

    CommandResult Cli(const std::string& arguments) const
    {
        return RunCommand(std::string(QUILLMERE_BINARY_DIR) + "/cli/quillmere-cli " + arguments);
    }

    // Loads a blank medium ("cd-r", "dvd+rw", ...). Long operations end at once, so that a job
    // does not wait out the drive-facing polling intervals.
    bool Insert(const std::string& medium) const
    {
        return Cli("vdrive insert " + medium).status == 0 &&
               Cli("vdrive set progress-polls=0").status == 0;
    }

    // The disc as one image file of 2048-byte sectors from block 0.
    std::filesystem::path Export(const std::string& name = "disc.iso") const
    {
        const auto path = m_folder.Path() / name;
        std::filesystem::remove(path);
        Cli("vdrive export " + Quote(path.string()));
        return path;
    }

    // Where the last session starts, from the recorder's status ("session 2 track 2: start
    // 11562, ..."); 0 for a disc without sessions.
    uint32_t LastSessionStart() const
    {
        const std::string status = Cli("vdrive status").output;
        uint32_t start = 0;
        for (size_t at = status.find(": start "); at != std::string::npos;
             at = status.find(": start ", at + 1))
            start = uint32_t(std::strtoul(status.c_str() + at + 8, nullptr, 10));
        return start;
    }

    // The files of the disc's last session as xorriso reads them (Joliet names), read from the
    // session's start as a drive would find it in the table of contents.
    std::map<std::string, std::string> DiscFiles(const std::string& name = "disc") const
    {
        const auto iso = Export(name + ".iso");
        const uint32_t start = LastSessionStart();
        if (start > 0)
            LendTheLastSessionsDescriptors(iso, start);
        const auto out = m_folder.Path() / (name + "-extracted");
        std::filesystem::remove_all(out);
        RunCommand("xorriso -load sbsector " + std::to_string(start) + " -osirrox on -indev " +
                   Quote(iso.string()) + " -extract / " + Quote(out.string()));
        return ReadTree(out);
    }

    // xorriso takes an image file whose first session holds no volume descriptors (a failed
    // first session on write-once media) for a blank medium and refuses to load a later one. The
    // exported copy then gets the last session's descriptors at sector 16, where a reader of a
    // plain image looks; their addresses are the disc's own, so the same tree is read.
    static void LendTheLastSessionsDescriptors(const std::filesystem::path& iso, uint32_t start)
    {
        std::fstream file(iso, std::ios::in | std::ios::out | std::ios::binary);
        std::string sectors(16 * 2048, '\0');
        file.seekg(16 * 2048);
        file.read(sectors.data(), std::streamsize(sectors.size()));
        if (!file || sectors.find_first_not_of('\0') != std::string::npos)
            return;
        file.clear();
        file.seekg(std::streamoff(start + 16) * 2048);
        file.read(sectors.data(), std::streamsize(sectors.size()));
        if (!file)
            return;
        file.seekp(16 * 2048);
        file.write(sectors.data(), std::streamsize(sectors.size()));
    }

    // A source tree written under the test folder; returns its root.
    std::filesystem::path Source(const std::string& name,
                                 const std::map<std::string, std::string>& files) const
    {
        const auto root = m_folder.Path() / name;
        for (const auto& [path, content] : files)
            WriteFile(root / path.substr(1), content);
        return root;
    }

private:
    TestFolder m_folder;
};

} // namespace quillmere::test
