/*
 * Gives tests a private folder and the means to fill it: TempFolder creates and removes the
 * folder, WriteFile and ReadFile move whole files as byte strings, and PatternBytes yields
 * repeatable content for them.
 */
#pragma once
// A folder of its own for each test (tests run in parallel), removed with everything in it.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace quillmere::test {

class TempFolder
{
public:
    TempFolder()
    {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable string.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quillmere-image-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        m_path = pattern;
    }
    ~TempFolder()
    {
        // Cleanup runs in a destructor, where an exception would end the program, so errors go
        // into this code and are dropped.
        std::error_code ignored;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

// Replaces an existing file's content, which lets a test shorten a source.
inline void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Bytes that differ from file to file and from offset to offset.
inline std::string PatternBytes(size_t size, uint32_t seed)
{
    std::string bytes(size, '\0');
    // The + 1 keeps seed 0 from starting at zero, a value the shifts below would never leave.
    uint32_t x = seed * 2654435761u + 1;
    for (auto& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x);
    }
    return bytes;
}

} // namespace quillmere::test
