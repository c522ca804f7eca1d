#pragma once
// Carries the engines' call-backs from their worker threads to the GUI thread. Every call is
// queued, also one posted from the GUI thread itself, so that a start call always returns before
// the end of its job is handled. The sink must outlive both recorders: their destructors join
// workers that may still post.

#include "audio/conversion/AudioConverter.h"
#include "audio/conversion/ConversionJob.h"
#include "recorder/RecorderEvents.h"

#include <QObject>
#include <functional>
#include <string>

namespace quillmere::audio {
class TCueBurner;
}

namespace quillmere {

class QtEventSink final : public QObject, public recorder::IEventSink
{
    Q_OBJECT
public:
    explicit QtEventSink(QObject* parent = nullptr) : QObject(parent) {}

    void Post(recorder::RecorderEventKind kind, std::function<void()> call) override;
    // The same for call-backs that are not recorder events (audio recorder, conversion).
    void Queue(std::function<void()> call);
};

// Sets the audio recorder's write-done call-back so that `handler` runs on the GUI thread. The
// recorder raises it on its writer thread, or on the caller's thread from a failed start.
void HandOverCueWriteDone(audio::TCueBurner& burner, QtEventSink& sink,
                          std::function<void(const std::string& error)> handler);

// Wrap the conversion job's call-backs (raised on its worker) so that they run on the GUI thread.
conversion::EndOfSource HandOverSourceEnd(QtEventSink& sink, conversion::EndOfSource handler);
conversion::ConversionJob::JobDone HandOverConversionDone(QtEventSink& sink,
                                                          conversion::ConversionJob::JobDone handler);

} // namespace quillmere
