#pragma once
// A quillmere-cli process of a matrix cell, started in the background so that a signal, a medium
// change or a change of its source can reach it while it runs.

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quillmere::test {

class CellRun
{
public:
    // Runs `sh -c SCRIPT` with TMPDIR set; the script should exec the program so that signals
    // reach it. Output (stdout and stderr) goes to outputFile.
    CellRun(const std::string& script, const std::filesystem::path& tmp,
            std::filesystem::path outputFile)
        : m_output(std::move(outputFile))
    {
        m_pid = fork();
        if (m_pid == 0) {
            setenv("TMPDIR", tmp.c_str(), 1);
            const int fd = open(m_output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                dup2(fd, 1);
                dup2(fd, 2);
                close(fd);
            }
            execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~CellRun()
    {
        if (m_pid > 0 && !m_done) {
            kill(m_pid, SIGKILL);
            Wait(std::chrono::seconds(10));
        }
    }
    CellRun(const CellRun&) = delete;
    CellRun& operator=(const CellRun&) = delete;

    void Signal(int number) const
    {
        if (m_pid > 0 && !m_done)
            kill(m_pid, number);
    }

    // The exit status; -1 when the process did not end in time (it is then killed), 128 + N
    // when signal N ended it.
    int Wait(std::chrono::seconds limit = std::chrono::seconds(300))
    {
        if (m_done)
            return m_status;
        const auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            int status = 0;
            const pid_t got = waitpid(m_pid, &status, WNOHANG);
            if (got == m_pid) {
                m_done = true;
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return m_status;
            }
            if (got < 0 || std::chrono::steady_clock::now() > until) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
                m_done = true;
                m_status = -1;
                return m_status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    std::string Output() const
    {
        std::ifstream in(m_output, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::filesystem::path m_output;
    pid_t m_pid = -1;
    bool m_done = false;
    int m_status = -1;
};

} // namespace quillmere::test
