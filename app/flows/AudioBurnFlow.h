#pragma once
// Burn audio: the audio files of the compilation, at any depth and in tree order, become the
// tracks of an audio CD; a CUE sheet alone in the compilation makes the disc it describes,
// disc-at-once. The flow checks the medium, the room for the converted files and the room on
// the disc, asks its questions, has the audio module convert every source on its worker
// (the progress window shows it and can abort it), records the WAVE files with the audio
// recorder, disc-at-once or track-at-once with CD-Text, and ends with the log, the counters,
// eject and the shut-down countdown. Every exit after the job began ends it, and only files the
// conversion made are ever deleted.

#include "JobState.h"
#include "audio/CueSheetFile.h"
#include "audio/conversion/AudioConverter.h"
#include "audio/conversion/AudioTags.h"
#include "audio/conversion/ConversionJob.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillmere {

class AudioModule;
class IDataJobDrive;
class IMainWindowServices;
class IPowerOff;

namespace audio {
class TCueBurner;
}
namespace recorder {
class DriveGuard;
}
struct SettingsRecord;

// The settings the audio recorder takes before every job, with the write speed.
void ApplyAudioJobSettings(audio::TCueBurner& burner, const SettingsRecord& settings);

// The pause before a track in CD frames: none for a negative setting.
uint32_t PauseFrames(int pauseMs);

class AudioBurnFlow final : public QObject
{
    Q_OBJECT
public:
    AudioBurnFlow(IMainWindowServices& services, IDataJobDrive& drive, AudioModule& module,
                  QObject* parent = nullptr);
    ~AudioBurnFlow() override;

    void BurnAudio();

    void SetShutDownStarter(std::function<void()> start) { m_startShutDown = std::move(start); }
    void SetPowerOff(IPowerOff* powerOff);

    // The WAVE files of the last recording (or the one being prepared), in track order.
    const QStringList& ConvertedFiles() const { return m_converted; }

signals:
    void jobEnded(bool succeeded);

private:
    struct Totals
    {
        int nodes = 0;
        int folders = 0;
        int nonAudio = 0;
        double seconds = 0;
        QStringList sources; // in tree order
        QStringList sheets;  // CUE sheets, in tree order
    };
    Totals ReadCompilation() const;
    // Reads the one CUE sheet of the compilation into m_sheet, its files into m_sources.
    bool ReadDiscSheet(const Totals& totals);
    int TrackCount() const;
    bool MediumIsAudioWritable(bool showMessage, bool closeLeftOpen);
    bool LayOutSheet();
    bool LayOutFiles();
    bool AskOverburn(int64_t needed, int64_t capacity);
    void StartConversion();
    void ShowConversionProgress();
    int64_t ConversionSteps() const;
    int64_t ConversionStepsBefore(int64_t index, bool measuring) const;
    void ConversionStep(const conversion::SourceEnd& end);
    void ConversionDone(const conversion::JobEnd& end);
    bool AskToRecordWithoutFailed();
    void StartAudioRecording();
    // Logs what of the disc's CD-Text and catalog number cannot be written as it stands.
    void ReportCdTextLimits(audio::TCueBurner& burner);
    void CueWriteDone();
    void EndJob(bool succeeded);
    void Log(const QString& text);

    IMainWindowServices& m_services;
    IDataJobDrive& m_drive;
    AudioModule& m_module;
    JobState::Token m_token = 0;
    QStringList m_sources;
    // The CUE sheet that describes the disc, when one does; its files are m_sources.
    std::optional<audio::CueSheet> m_sheet;
    QStringList m_converted;
    // The tags of each converted file's source, which become its track's CD-Text.
    std::vector<conversion::AudioTags> m_convertedTags;
    QStringList m_failed; // "name (reason)" of sources that could not be converted
    int m_sourceIndex = 0;
    conversion::NormalizeMode m_normalize = conversion::NormalizeMode::Off;
    int m_folders = 0;
    bool m_conversionRunning = false;
    bool m_conversionAborted = false;
    bool m_audioRecordingRunning = false;
    QString m_writeError;
    QTimer m_progressTimer;
    QTimer m_cueWriteDoneTimer;
    std::function<void()> m_startShutDown;
    std::unique_ptr<IPowerOff> m_ownPowerOff;
    IPowerOff* m_powerOff = nullptr;
    // A real drive is held from the start of the job to its end.
    std::unique_ptr<recorder::DriveGuard> m_driveHold;
};

} // namespace quillmere
