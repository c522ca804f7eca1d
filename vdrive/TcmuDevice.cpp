#include "TcmuDevice.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace quillmere::vdrive {

namespace {

std::string FirstLine(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The uio entry (such as "uio0") whose name is the backstore's, or empty.
std::string FindDevice(const std::string& sysfs, const std::string& config, std::string& name)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(sysfs, error)) {
        const std::string candidate = FirstLine(entry.path() / "name");
        if (candidate.rfind("tcm-user/", 0) == 0 && EndsWith(candidate, "/" + config)) {
            name = candidate;
            return entry.path().filename().string();
        }
    }
    return {};
}

} // namespace

Result<std::unique_ptr<TcmuDevice>> TcmuDevice::Open(const std::string& config,
                                                     std::chrono::milliseconds timeout,
                                                     const std::string& sysfs,
                                                     const std::string& devices)
{
    std::unique_ptr<TcmuDevice> device(new TcmuDevice);
    const auto until = std::chrono::steady_clock::now() + timeout;
    std::string uio;
    while ((uio = FindDevice(sysfs, config, device->m_name)).empty()) {
        if (std::chrono::steady_clock::now() >= until)
            return MakeError(ErrorKind::Transport, "no user backstore named " + config + " in " +
                                                       sysfs +
                                                       " (is target_core_user loaded "
                                                       "and the backstore enabled?)");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::string sizeText = FirstLine(std::filesystem::path(sysfs) / uio / "maps/map0/size");
    char* end = nullptr;
    const unsigned long long size = std::strtoull(sizeText.c_str(), &end, 0);
    if (sizeText.empty() || *end != '\0' || size == 0)
        return MakeError(ErrorKind::Transport,
                         "unreadable ring size of " + uio + ": '" + sizeText + "'");
    const std::string path = devices + "/" + uio;
    device->m_fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (device->m_fd < 0)
        return MakeError(ErrorKind::Transport, "cannot open " + path + ": " + std::strerror(errno));
    void* area = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, device->m_fd, 0);
    if (area == MAP_FAILED)
        return MakeError(ErrorKind::Transport,
                         "cannot map the ring of " + path + ": " + std::strerror(errno));
    device->m_area = static_cast<uint8_t*>(area);
    device->m_size = size_t(size);
    return device;
}

TcmuDevice::~TcmuDevice()
{
    if (m_area)
        ::munmap(m_area, m_size);
    if (m_fd >= 0)
        ::close(m_fd);
}

Result<bool> TcmuDevice::WaitForCommands()
{
    uint32_t events = 0;
    const ssize_t got = ::read(m_fd, &events, sizeof events);
    if (got == sizeof events)
        return true;
    if (got < 0 && errno == EINTR)
        return false;
    return MakeError(ErrorKind::Transport, std::string("waiting on the ring failed: ") +
                                               (got < 0 ? std::strerror(errno) : "short read"));
}

Status TcmuDevice::SignalCompletions()
{
    const uint32_t one = 1;
    while (::write(m_fd, &one, sizeof one) != sizeof one) {
        if (errno != EINTR)
            return MakeError(ErrorKind::Transport,
                             std::string("cannot signal the ring: ") + std::strerror(errno));
    }
    return {};
}

} // namespace quillmere::vdrive
