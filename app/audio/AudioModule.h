#pragma once
// The program's audio side, alive for the whole run: durations for the compilation view on a
// pool of worker threads, the check of the decoders at start-up, the folder of converted WAVE
// files (only files made here are ever deleted from it) and the one conversion job that runs
// at a time.

#include "audio/AudioDurations.h"
#include "audio/conversion/AudioConverter.h"
#include "audio/conversion/ConversionJob.h"
#include "audio/conversion/WavTempFolder.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <memory>

namespace quillmere {

class IMainWindowServices;
class QtEventSink;

class AudioModule final : public QObject, public IAudioDurations
{
    Q_OBJECT
public:
    explicit AudioModule(QtEventSink& sink,
                         conversion::AudioConverterSettings settings = {},
                         QObject* parent = nullptr);
    // Aborts a running conversion, waits for the duration workers and deletes the WAVE files
    // this run made.
    ~AudioModule() override;

    // ---- durations
    double AudioDuration(const QString& path) override;
    void RequestDuration(const QString& path, QObject* receiver,
                         std::function<void(double seconds)> done) override;
    int PendingDurations() const override { return m_pending; }
    // Waits (events processed, user input held back) until every duration asked for has
    // arrived or the time is up; true when none is pending.
    bool WaitForDurations(int milliseconds);

    // ---- start-up check
    // The formats FFmpeg cannot read here, one "format: missing decoder" each; empty when all can.
    static QStringList MissingDecoders();
    // Logs which formats cannot be read here, with the help link; false when some are missing.
    static bool ReportMissingDecoders(IMainWindowServices& services);

    // ---- conversion
    // Where converted files go; a change of folder deletes the files made in the old one.
    void SetWaveFolder(const QString& folder);
    QString WaveFolder() const;
    // Starts converting the sources in order, first measuring them all when they are brought to
    // one loudness. The call-backs run on the GUI thread: one per source reached, then the end
    // of the job. False when a conversion runs already.
    bool StartConversion(const QStringList& sources, conversion::EndOfSource onSourceEnd,
                         conversion::ConversionJob::JobDone onDone,
                         conversion::NormalizeMode normalize = conversion::NormalizeMode::Off);
    void AbortConversion();
    bool Converting() const { return m_job != nullptr; }
    // Counters of the running job; null when none runs.
    const conversion::ConversionProgress* Progress() const;
    // Deletes one file made by the conversion (a partial file after an abort).
    void RemoveCreated(const QString& path);
    // Deletes every WAVE file this run made that is still as written.
    size_t DeleteCreatedFiles();

    const conversion::AudioConverter& Converter() const { return m_converter; }

private:
    QtEventSink& m_sink;
    conversion::AudioConverter m_converter;
    QThreadPool m_pool;
    int m_pending = 0;
    std::unique_ptr<conversion::WavTempFolder> m_folder;
    std::unique_ptr<conversion::ConversionJob> m_job;
    // A finished job is destroyed from the event loop, after its job-done call has returned.
    std::unique_ptr<conversion::ConversionJob> m_finishedJob;
};

} // namespace quillmere
