#include "AudioScratchFolder.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmere::cli {

namespace {

constexpr const char* kPrefix = "quillmere-audio-cd-";
constexpr const char* kOwnerFile = "owner";

std::filesystem::path DefaultParent()
{
    std::error_code error;
    std::filesystem::path parent = std::filesystem::temp_directory_path(error);
    return error ? std::filesystem::path("/tmp") : parent;
}

bool IsPlainFile(const std::filesystem::path& path)
{
    struct stat st
    {
    };
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The process id in the mark of a folder, or 0 when the mark is missing or not ours.
pid_t OwnerOf(const std::filesystem::path& folder)
{
    const std::filesystem::path mark = folder / kOwnerFile;
    if (!IsPlainFile(mark)) {
        return 0;
    }
    std::ifstream in(mark);
    std::string word;
    long pid = 0;
    if (!(in >> word >> pid) || word != "quillmere-cli-audio" || pid <= 0) {
        return 0;
    }
    return static_cast<pid_t>(pid);
}

bool ProcessGone(pid_t pid)
{
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

} // namespace

AudioScratchFolder::AudioScratchFolder(std::filesystem::path parent)
{
    if (parent.empty()) {
        parent = DefaultParent();
    }
    SweepLeftovers(parent);
    std::string pattern = (parent / (std::string(kPrefix) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        return;
    }
    m_path = pattern;
    std::ofstream mark(m_path / kOwnerFile, std::ios::trunc);
    mark << "quillmere-cli-audio " << ::getpid() << "\n";
    m_folder.emplace(m_path);
}

AudioScratchFolder::~AudioScratchFolder()
{
    if (m_path.empty()) {
        return;
    }
    if (m_folder) {
        m_folder->DeleteCreatedFiles();
    }
    std::error_code ignored;
    if (IsPlainFile(m_path / kOwnerFile)) {
        std::filesystem::remove(m_path / kOwnerFile, ignored);
    }
    std::filesystem::remove(m_path, ignored); // only when empty
}

size_t AudioScratchFolder::SweepLeftovers(const std::filesystem::path& parent)
{
    size_t removed = 0;
    std::error_code error;
    std::filesystem::directory_iterator entries(parent, error);
    if (error) {
        return 0;
    }
    for (const auto& entry : entries) {
        const std::filesystem::path folder = entry.path();
        if (folder.filename().string().rfind(kPrefix, 0) != 0) {
            continue;
        }
        struct stat st
        {
        };
        if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
            continue;
        }
        const pid_t owner = OwnerOf(folder);
        if (owner == 0 || !ProcessGone(owner)) {
            continue;
        }
        std::error_code inner;
        for (const auto& file : std::filesystem::directory_iterator(folder, inner)) {
            if (file.path().extension() == ".wav" && IsPlainFile(file.path())) {
                std::error_code ignored;
                removed += std::filesystem::remove(file.path(), ignored) ? 1 : 0;
            }
        }
        std::error_code ignored;
        std::filesystem::remove(folder / kOwnerFile, ignored);
        std::filesystem::remove(folder, ignored); // only when empty
    }
    return removed;
}

} // namespace quillmere::cli
