#include "QtEventSink.h"

#include "audio/CueBurner.h"

#include <QMetaObject>

namespace quillmere {

void QtEventSink::Post(recorder::RecorderEventKind, std::function<void()> call)
{
    Queue(std::move(call));
}

void QtEventSink::Queue(std::function<void()> call)
{
    // Exceptions never cross the event loop: a handler that throws is ended here.
    QMetaObject::invokeMethod(
        this,
        [call = std::move(call)] {
            try {
                call();
            } catch (...) {
            }
        },
        Qt::QueuedConnection);
}

void HandOverCueWriteDone(audio::TCueBurner& burner, QtEventSink& sink,
                          std::function<void(const std::string& error)> handler)
{
    burner.OnWriteDone = [&sink, handler = std::move(handler)](const std::string& error) {
        sink.Queue([handler, error] { handler(error); });
    };
}

conversion::EndOfSource HandOverSourceEnd(QtEventSink& sink, conversion::EndOfSource handler)
{
    return [&sink, handler = std::move(handler)](const conversion::SourceEnd& end) {
        sink.Queue([handler, end] { handler(end); });
    };
}

conversion::ConversionJob::JobDone HandOverConversionDone(QtEventSink& sink,
                                                          conversion::ConversionJob::JobDone handler)
{
    return [&sink, handler = std::move(handler)](const conversion::JobEnd& end) {
        sink.Queue([handler, end] { handler(end); });
    };
}

} // namespace quillmere
