#include "flows/MediumReadiness.h"

#include "MainWindowServices.h"
#include "UserDialogs.h"
#include "core/Languages.h"
#include "recorder/VrexBurnerPro.h"

#include <chrono>
#include <thread>

namespace quillmere {

bool MediumIsReady(recorder::TVrexBurnerPro& burner)
{
    if (!burner.TestUnitReady())
        return false;
    for (int attempt = 0; attempt < 11; ++attempt) {
        if (burner.TestUnitReady() && burner.CurrentMaxWriteSpeed() != 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool EnsureMediumReady(IMainWindowServices& services)
{
    auto& burner = services.VrexBurner();
    if (MediumIsReady(burner))
        return true;
    burner.LoadMedium(false);
    if (MediumIsReady(burner))
        return true;
    services.Dialogs().ShowMessage(services.MainWidget(), MessageKind::Warning, QString(),
                                   services.Langs().GetLangText(11, 66));
    return false;
}

} // namespace quillmere
