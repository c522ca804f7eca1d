// Asks the audio module for the playing time of every file named on the command line, as the
// compilation view does when a folder is added, and prints the time until the last answer and
// the longest stretch the event loop went without turning.

#include "QtEventSink.h"
#include "audio/AudioModule.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QStringList files = application.arguments().mid(1);
    quillmere::QtEventSink sink;
    quillmere::AudioModule module(sink);
    QObject receiver;
    int answered = 0;
    int audio = 0;
    qint64 longestGap = 0;
    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
    clock.start();
    sinceTick.start();
    ticker.start();
    for (const QString& file : files)
        module.RequestDuration(file, &receiver, [&](double seconds) {
            ++answered;
            audio += seconds > 0 ? 1 : 0;
            if (answered == files.size())
                application.quit();
        });
    if (!files.isEmpty())
        application.exec();
    std::printf("seconds=%.3f files=%d audio=%d longest_stall_ms=%lld\n", clock.elapsed() / 1000.0,
                answered, audio, static_cast<long long>(longestGap));
    return audio == files.size() ? 0 : 1;
}
