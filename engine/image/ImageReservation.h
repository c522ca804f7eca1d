#pragma once
// Room for the first part of an image file, its header and the UDF bridge's File Entries as far
// as the tree tells them, taken on a thread of its own while the tree is walked and laid out.
// On tmpfs most of what writing the image of many small files costs is the kernel giving the
// file its pages, and writes to one file wait for each other: taken ahead, the writes that
// follow find their pages in place. The room is taken past the file's end; what the image does
// not fill is given back by truncating the finished file to its size.

#include "image/EngineState.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace quillmere::image {

class TImageReservation
{
public:
    TImageReservation() = default;
    ~TImageReservation(); // stops and joins
    TImageReservation(const TImageReservation&) = delete;
    TImageReservation& operator=(const TImageReservation&) = delete;

    // Starts taking room in fd (not owned, open until Finish) for the image of the compilation
    // in state, following its entries as a walk adds them. Where the file system cannot,
    // nothing is taken.
    void Start(const TEngineState& state, int fd);
    // The walk has ended: the room for the entries there are now is taken, then the thread ends.
    void WalkEnded();
    // Stops taking room and waits for the thread.
    void Finish();

private:
    void Run(const TEngineState& state, int fd);

    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_walkEnded = false;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace quillmere::image
