#include "RecorderSetup.h"

#include "DriveLetter.h"
#include "audio/CueBurner.h"
#include "drive/DriveLayerSetup.h"
#include "recorder/VrexBurnerPro.h"

namespace quillmere {

RecorderSetupOutcome SetUpDataRecorder(recorder::TVrexBurnerPro& burner,
                                       const SettingsRecord& settings,
                                       const std::string& libraryPath)
{
    RecorderSetupOutcome outcome;
    drive::DriveLayerChoice choice;
    choice.internalFirst = settings.AspiInternalFirst;
    choice.libraryPath = libraryPath;
    const drive::DriveLayerOutcome layer = drive::OpenDriveLayer(burner.Device(), choice);
    if (!layer.ready || !layer.recorderFound)
        return outcome;
    int index = settings.RecorderIndex;
    if (index < 0 || index >= burner.GetDriveCount() || !burner.SelectDrive(index) ||
        !burner.IsRecorder())
        index = layer.firstRecorder;
    if (!burner.SelectDrive(index))
        return outcome;
    outcome.recorderFound = true;
    outcome.selectedIndex = index;
    outcome.description = QString::fromStdString(burner.GetDriveDescription(index)).trimmed();
    outcome.letter = DriveLetterOf(outcome.description);
    return outcome;
}

void ApplyDataSettings(recorder::TVrexBurnerPro& burner, const SettingsRecord& settings)
{
    burner.SetBurnProof(settings.DataUnderrunProtection);
    burner.SetJolietFileSystem(settings.DataJoliet);
    burner.SetISO9660v1999FS(settings.DataISO9660v1999);
    burner.SetUDFBridge(settings.DataUDFBridge);
    burner.SetCacheSize(uint32_t(std::max(1, settings.DataCacheSizeMB)));
    burner.SetFinalizeDisc(settings.CloseDisc);
    burner.SetReplaceFile(true);
}

bool SetUpAudioRecorder(audio::TCueBurner& burner, const SettingsRecord& settings,
                        const std::string& libraryPath, const QString& letter)
{
    if (!burner.InitializeASPI(settings.AspiInternalFirst, libraryPath))
        return false;
    const auto& devices = burner.DeviceList();
    if (devices.empty())
        return false;
    std::string chosen = devices.front();
    for (const std::string& device : devices)
        if (DriveLetterOf(QString::fromStdString(device)) == letter)
            chosen = device;
    burner.SelectDevice(chosen);
    return !burner.DeviceID().empty();
}

void ApplyAudioSettings(audio::TCueBurner& burner, const SettingsRecord& settings)
{
    burner.UnderrunProtection = settings.AudioUnderrunProtection;
    burner.PerformOPC = settings.AudioPerformOPC;
    burner.WriteMethod =
        settings.AudioWriteMethod == 1 ? audio::TWriteMethod::wmTAO : audio::TWriteMethod::wmDAO;
    burner.SetCacheSize(int64_t(std::max(2, settings.AudioCacheSizeMB)) * 1024 * 1024);
    burner.FinalizeDisc = settings.CloseDisc;
    burner.CDSongWriter = settings.CDTextSongWriter.toStdString();
    burner.CDPerformer = settings.CDTextPerformer.toStdString();
    burner.CDCatalog = settings.CDTextCatalog.toStdString();
}

} // namespace quillmere
