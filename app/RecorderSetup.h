#pragma once
// Opening both recorders on the drive layer the settings choose (pass-through or the ASPI-style
// library, in the user's order; the virtual recorder's library when nothing else finds a
// recorder) and pushing the recording settings into them. The drive box of the main window
// builds on this.

#include "core/Settings.h"

#include <QString>
#include <string>

namespace quillmere::recorder {
class TVrexBurnerPro;
}
namespace quillmere::audio {
class TCueBurner;
}

namespace quillmere {

struct RecorderSetupOutcome
{
    bool recorderFound = false;
    int selectedIndex = -1;
    QString description; // the selected drive's entry text, trimmed
    QString letter;      // its device name
};

// libraryPath: the ASPI-style library ("" for the default one).
RecorderSetupOutcome SetUpDataRecorder(recorder::TVrexBurnerPro& burner,
                                       const SettingsRecord& settings,
                                       const std::string& libraryPath);
void ApplyDataSettings(recorder::TVrexBurnerPro& burner, const SettingsRecord& settings);

// Opens the audio recorder on the same drive as the data recorder; false when it cannot.
bool SetUpAudioRecorder(audio::TCueBurner& burner, const SettingsRecord& settings,
                        const std::string& libraryPath, const QString& letter);
void ApplyAudioSettings(audio::TCueBurner& burner, const SettingsRecord& settings);

} // namespace quillmere
