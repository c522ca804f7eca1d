#include "flows/AudioBurnWiring.h"

#include "audio/AudioModule.h"
#include "flows/AudioBurnFlow.h"
#include "windows/CompilationArea.h"
#include "windows/MainWindow.h"

#include <QAction>

namespace quillmere {

AudioBurnPlugIn PlugInAudioBurn(TFormMasterKVX& main, IDataJobDrive& drive)
{
    auto* module = new AudioModule(main.EventSink(), {}, &main);
    auto* flow = new AudioBurnFlow(main, drive, *module, module);
    flow->SetPowerOff(&main.PowerOffService());
    // The compilation view asks the same module for the durations of what is added.
    main.CompilationPart().SetAudioDurations(module);
    MainActions& actions = main.Actions();
    QObject::connect(actions.Get(ActionId::BurnAudio), &QAction::triggered, flow,
                     [flow] { flow->BurnAudio(); });
    actions.SetBuilt(ActionId::BurnAudio, true);
    AudioModule::ReportMissingDecoders(main);
    main.RefreshActionStates(false);
    return {flow, module};
}

} // namespace quillmere
