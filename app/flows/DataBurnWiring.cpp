#include "flows/DataBurnWiring.h"

#include "MainLog.h"
#include "flows/DataBurnFlow.h"
#include "flows/MainJobDrive.h"
#include "windows/BurnInProgress.h"
#include "windows/MainWindow.h"

#include <QAction>

namespace quillmere {
namespace {

// Owns the drive side for the main window's lifetime.
class DataBurnHolder final : public QObject
{
public:
    DataBurnHolder(TFormMasterKVX& main)
        : QObject(&main), drive(main, [&main] { return main.RecorderDescription(); })
    {
    }
    TMainJobDrive drive;
};

} // namespace

DataBurnPlugIn PlugInDataBurn(TFormMasterKVX& main)
{
    auto* holder = new DataBurnHolder(main);
    auto* flow = new DataBurnFlow(main, holder->drive, holder);
    flow->SetPowerOff(&main.PowerOffService());
    flow->SetSystemInfo([&main] { return main.SystemInfoText(); });

    MainActions& actions = main.Actions();
    auto plug = [&](ActionId id, auto run) {
        QAction* action = actions.Get(id);
        QObject::connect(action, &QAction::triggered, flow, [action, run] { run(action); });
        actions.SetBuilt(id, true);
    };
    plug(ActionId::Burn, [flow](QAction*) { flow->BurnData(); });
    plug(ActionId::SaveImage, [flow](QAction*) { flow->SaveImage(); });
    plug(ActionId::BurnImage,
         [flow](QAction* action) { flow->BurnImage(action->data().toString()); });

    main.Log().SetForwarder([](const QString& text, bool noBreak, bool withTime) {
        if (TFormBurnInProgress* window = TFormBurnInProgress::Current())
            window->AppendLogLine(text, noBreak, withTime);
    });
    main.RefreshActionStates(false);
    return {flow, &holder->drive};
}

} // namespace quillmere
