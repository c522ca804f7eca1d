#include "audio/AudioModule.h"

#include "MainWindowServices.h"
#include "QtEventSink.h"
#include "core/Languages.h"
#include "audio/conversion/DecoderSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QThread>
#include <algorithm>

namespace quillmere {

AudioModule::AudioModule(QtEventSink& sink, conversion::AudioConverterSettings settings,
                         QObject* parent)
    : QObject(parent), m_sink(sink), m_converter(std::move(settings))
{
    // Durations mostly wait on the disk; a few threads keep a large folder moving without
    // taking the machine.
    m_pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 2, 4));
}

AudioModule::~AudioModule()
{
    if (m_job) {
        m_job->RequestAbort();
        m_job->Wait();
    }
    m_pool.clear();
    m_pool.waitForDone();
    m_job.reset();
    m_finishedJob.reset();
    DeleteCreatedFiles();
}

double AudioModule::AudioDuration(const QString& path)
{
    return m_converter.GetAudioDuration(QFile::encodeName(path).toStdString());
}

void AudioModule::RequestDuration(const QString& path, QObject* receiver,
                                  std::function<void(double seconds)> done)
{
    ++m_pending;
    QPointer<QObject> target(receiver);
    const std::string encoded = QFile::encodeName(path).toStdString();
    m_pool.start([this, encoded, target, done = std::move(done)]() mutable {
        const double seconds = m_converter.GetAudioDuration(encoded);
        // Delivered through the module, which outlives its pool; the receiver is checked on
        // the GUI thread, where it is destroyed.
        QMetaObject::invokeMethod(
            this,
            [this, seconds, target, done = std::move(done)] {
                --m_pending;
                if (target && done)
                    done(seconds);
            },
            Qt::QueuedConnection);
    });
}

bool AudioModule::WaitForDurations(int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (m_pending > 0 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                        QEventLoop::WaitForMoreEvents, 50);
    }
    return m_pending == 0;
}

QStringList AudioModule::MissingDecoders()
{
    QStringList missing;
    for (const std::string& line : conversion::MissingFormatSupport())
        missing << QString::fromStdString(line);
    return missing;
}

bool AudioModule::ReportMissingDecoders(IMainWindowServices& services)
{
    const QStringList missing = MissingDecoders();
    if (missing.isEmpty())
        return true;
    services.AddLog(services.Langs().GetLangTextWith(
                        11, 72, {{QStringLiteral("<#error>"), missing.join(QStringLiteral("; "))}}),
                    false, true);
    services.AddHelpLink(QStringLiteral("wmadllnotfound"), 2);
    return false;
}

void AudioModule::SetWaveFolder(const QString& folder)
{
    const std::filesystem::path path(QFile::encodeName(folder).toStdString());
    if (m_folder && m_folder->Folder() == path)
        return;
    if (m_folder)
        m_folder->DeleteCreatedFiles();
    m_folder = std::make_unique<conversion::WavTempFolder>(path);
}

QString AudioModule::WaveFolder() const
{
    return m_folder ? QFile::decodeName(m_folder->Folder().c_str()) : QString();
}

bool AudioModule::StartConversion(const QStringList& sources, conversion::EndOfSource onSourceEnd,
                                  conversion::ConversionJob::JobDone onDone,
                                  conversion::NormalizeMode normalize)
{
    if (m_job || !m_folder)
        return false;
    m_finishedJob.reset();
    std::vector<std::string> list;
    list.reserve(size_t(sources.size()));
    for (const QString& source : sources)
        list.push_back(QFile::encodeName(source).toStdString());
    auto done = [this, onDone = std::move(onDone)](const conversion::JobEnd& end) {
        // The worker has made its last use of the job; it is destroyed once this call returns.
        m_finishedJob = std::move(m_job);
        if (onDone)
            onDone(end);
        QMetaObject::invokeMethod(this, [this] { m_finishedJob.reset(); }, Qt::QueuedConnection);
    };
    m_job = std::make_unique<conversion::ConversionJob>(
        m_converter, *m_folder, std::move(list), HandOverSourceEnd(m_sink, std::move(onSourceEnd)),
        HandOverConversionDone(m_sink, std::move(done)), normalize);
    m_job->Start();
    return true;
}

void AudioModule::AbortConversion()
{
    if (m_job)
        m_job->RequestAbort();
}

const conversion::ConversionProgress* AudioModule::Progress() const
{
    return m_job ? &m_job->Progress() : nullptr;
}

void AudioModule::RemoveCreated(const QString& path)
{
    if (m_folder && !path.isEmpty())
        m_folder->Remove(std::filesystem::path(QFile::encodeName(path).toStdString()));
}

size_t AudioModule::DeleteCreatedFiles()
{
    return m_folder ? m_folder->DeleteCreatedFiles() : 0;
}

} // namespace quillmere
