#pragma once
// Plugs Burn audio into the main window: the audio module for the run, the flow behind the Burn
// audio action (its menu entry, toolbar button, tray entry and command word), and the start-up
// note of the audio formats this computer's FFmpeg cannot read.

namespace quillmere {

class AudioBurnFlow;
class AudioModule;
class IDataJobDrive;
class TFormMasterKVX;

struct AudioBurnPlugIn
{
    AudioBurnFlow* flow = nullptr;
    AudioModule* module = nullptr;
};

// Both live as long as the main window; the drive side is the data flows'.
AudioBurnPlugIn PlugInAudioBurn(TFormMasterKVX& main, IDataJobDrive& drive);

} // namespace quillmere
