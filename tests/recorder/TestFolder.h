#pragma once
// A temporary folder of its own for each test, removed afterwards: tests run in parallel.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace quillmere::test {

class TestFolder
{
public:
    explicit TestFolder(const std::string& prefix)
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / ("quillmere-" + prefix + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~TestFolder()
    {
        std::error_code ignored;
        if (!m_path.empty() && !std::getenv("QUILLMERE_KEEP_TEST_FOLDERS"))
            std::filesystem::remove_all(m_path, ignored);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace quillmere::test
