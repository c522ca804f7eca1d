#pragma once
// Opens the source files of an image a little ahead of the producer, on a thread of its own, and
// asks the kernel to start reading their first bytes, so that the producer finds each file open
// and its data on the way when it gets there. The files come out in the order given.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillmere::image {

struct TFileEntry;

class TOpenAhead
{
public:
    struct Source
    {
        const TFileEntry* entry; // opened at its source path
        uint64_t size;
    };

    explicit TOpenAhead(std::vector<Source> sources);
    ~TOpenAhead(); // stops the opening and closes what was not taken
    TOpenAhead(const TOpenAhead&) = delete;
    TOpenAhead& operator=(const TOpenAhead&) = delete;

    // The descriptor of the next source, the caller's to close; -1 with error set when it could
    // not be opened, and when every source was taken.
    int Take(int& error);

private:
    struct Opened
    {
        int fd;
        int error;
    };
    void Run();

    std::vector<Source> m_sources;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Opened> m_ready;
    size_t m_taken = 0;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace quillmere::image
