#pragma once
// How the compilation view learns how long its audio files play without waiting for the
// decoder: it asks, goes on, and receives each answer later on the GUI thread.

#include <QObject>
#include <QString>
#include <functional>

namespace quillmere {

class IAudioDurations
{
public:
    virtual ~IAudioDurations() = default;

    // Seconds the file plays, -1 when it is no audio. Decodes on the calling thread.
    virtual double AudioDuration(const QString& path) = 0;

    // Computes the duration on a worker; `done` runs afterwards on the GUI thread with the
    // seconds (-1: no audio), unless `receiver` has been destroyed by then. The view keeps its
    // own record of which node asked, so that a node removed meanwhile is simply not found.
    virtual void RequestDuration(const QString& path, QObject* receiver,
                                 std::function<void(double seconds)> done) = 0;

    // Durations asked for and not delivered yet.
    virtual int PendingDurations() const = 0;
};

} // namespace quillmere
