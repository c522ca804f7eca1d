#include "recorder/DriveGuard.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace quillmere::recorder {
namespace {

// /proc/mounts escapes blanks and backslashes in octal (\040).
std::string Unescape(const std::string& field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // The bound makes sure three characters follow the backslash. "My\040Disc" gives 40 octal
        // = 32, a blank, and the index then skips the three digits.
        if (field[i] == '\\' && i + 3 < field.size() &&
            std::isdigit(static_cast<unsigned char>(field[i + 1]))) {
            out.push_back(char(std::stoi(field.substr(i + 1, 3), nullptr, 8)));
            i += 3;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

// Follows links to the real device node; a path that cannot be resolved comes back unchanged, so
// it can still be compared as text.
std::string Canonical(const std::string& path)
{
    std::error_code error;
    const auto canonical = std::filesystem::canonical(path, error);
    return error ? path : canonical.string();
}

// Starts a program found on PATH with its output discarded and its input from `input` (-1:
// none); the process id, or -1 when it could not be started.
pid_t Spawn(std::vector<std::string> arguments, int input)
{
    // argv points into the strings of `arguments`, which is this function's own copy and outlives
    // the spawn call.
    std::vector<char*> argv;
    for (auto& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input >= 0)
        posix_spawn_file_actions_adddup2(&actions, input, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

// Reaps the child and gives its exit code, or -1 when a signal ended it. A wait interrupted by a
// signal is repeated.
int WaitFor(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a program and waits for it; -1 when it could not be started.
int RunQuietly(std::vector<std::string> arguments)
{
    const pid_t pid = Spawn(std::move(arguments), -1);
    return pid < 0 ? -1 : WaitFor(pid);
}

} // namespace

std::vector<std::string> MountPointsOf(const std::string& devicePath, const std::string& mountTable)
{
    const std::string device = Canonical(devicePath);
    std::vector<std::string> points;
    std::ifstream table(mountTable);
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string source, point;
        if (!(fields >> source >> point))
            continue;
        source = Unescape(source);
        // Only absolute sources are resolved: names such as "proc" or "tmpfs" are no paths and
        // would be looked up in the working directory. With /dev/cdrom given and /dev/sr0 in the
        // table, both resolve to /dev/sr0 and match.
        if (source == devicePath || (source.starts_with("/") && Canonical(source) == device))
            points.push_back(Unescape(point));
    }
    return points;
}

Result<std::unique_ptr<DriveGuard>> DriveGuard::Acquire(const std::string& devicePath,
                                                        const std::string& why,
                                                        const NoticeFunction& tell)
{
    for (const std::string& point : MountPointsOf(devicePath)) {
        // The desktop mounted it through udisks; asking udisks lets it tidy up its own state.
        if (RunQuietly({"udisksctl", "unmount", "--no-user-interaction", "--block-device",
                        devicePath}) != 0)
            umount2(point.c_str(), 0);
        // The table is read again instead of relying on the exit code of udisksctl or the result
        // of umount2.
        if (!MountPointsOf(devicePath).empty())
            return MakeError(ErrorKind::InvalidMedium,
                             "the disc in " + devicePath + " is mounted at " + point +
                                 " and could not be unmounted; unmount it and try again");
        tell("Unmounted the disc in " + devicePath + " from " + point);
    }

    std::unique_ptr<DriveGuard> guard(new DriveGuard);
    // On a block device O_EXCL without O_CREAT asks Linux for an exclusive claim, and O_NONBLOCK
    // lets an optical drive open even without a readable medium.
    guard->m_exclusive = open(devicePath.c_str(), O_RDONLY | O_NONBLOCK | O_EXCL | O_CLOEXEC);
    if (guard->m_exclusive < 0) {
        // Saved at once, since building the message strings may change errno.
        const int error = errno;
        if (error == EBUSY)
            return MakeError(ErrorKind::Transport,
                             devicePath + " is in use by another program (mounted or held by "
                                          "another burner)");
        return MakeError(ErrorKind::Transport,
                         "cannot open " + devicePath + " exclusively: " + std::strerror(error));
    }
    guard->InhibitSleep(why, tell);
    return guard;
}

Result<std::unique_ptr<DriveGuard>> DriveGuard::AcquireLockFile(const std::string& lockPath,
                                                                 const std::string& driveName)
{
    const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return MakeError(ErrorKind::Transport,
                         "cannot hold " + driveName + ": " + lockPath + ": " + std::strerror(errno));
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        char text[32] = {};
        const ssize_t got = pread(fd, text, sizeof text - 1, 0);
        close(fd);
        if (error != EWOULDBLOCK)
            return MakeError(ErrorKind::Transport, "cannot hold " + driveName + ": " +
                                                       std::strerror(error));
        std::string holder;
        for (ssize_t i = 0; i < got && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
            holder.push_back(text[i]);
        return MakeError(ErrorKind::Transport,
                         driveName + " is in use by another job" +
                             (holder.empty() ? std::string() : " (process " + holder + ")") +
                             "; try again when it has finished");
    }
    const std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) < 0) {
        // The process id is only for the message of another job: the lock holds without it.
    }
    std::unique_ptr<DriveGuard> guard(new DriveGuard);
    guard->m_exclusive = fd;
    return guard;
}

void DriveGuard::InhibitSleep(const std::string& why, const NoticeFunction& tell)
{
    // logind holds the inhibitor lock as long as the child runs; the child ("cat") ends when
    // our end of its input pipe closes, also when this process dies.
    int pipeEnds[2];
    // Close-on-exec keeps the write end out of the child. If the child inherited it, "cat" would
    // never see the end of its input; the read end survives only as the duplicate on descriptor 0.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return;
    const pid_t pid = Spawn({"systemd-inhibit", "--what=sleep:idle", "--who=Quillmere",
                             "--why=" + why, "--mode=block", "cat"},
                            pipeEnds[0]);
    close(pipeEnds[0]);
    if (pid < 0) {
        close(pipeEnds[1]);
        tell("System sleep is not inhibited: systemd-inhibit is not available");
        return;
    }
    // Without logind the inhibitor ends at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int status = 0;
    // WNOHANG returns 0 while the child still runs, which is the good case. Getting the pid means
    // it has already ended and is now reaped, so it must not be stored for a second wait.
    if (waitpid(pid, &status, WNOHANG) == pid) {
        close(pipeEnds[1]);
        tell("System sleep is not inhibited: logind refused or is not running");
        return;
    }
    m_inhibitor = pid;
    m_inhibitorPipe = pipeEnds[1];
}

void DriveGuard::EndInhibition()
{
    // The pipe must close before the wait: "cat" ends only at end of input, so the other order
    // would block forever.
    if (m_inhibitorPipe >= 0)
        close(m_inhibitorPipe);
    if (m_inhibitor > 0)
        WaitFor(m_inhibitor);
    m_inhibitorPipe = -1;
    m_inhibitor = -1;
}

DriveGuard::~DriveGuard()
{
    EndInhibition();
    if (m_exclusive >= 0)
        close(m_exclusive);
}

} // namespace quillmere::recorder
