#include "FirstStartLanguage.h"

#include "LanguageFolder.h"
#include "MainWindowServices.h"
#include "UserDialogs.h"
#include "core/AppFolders.h"
#include "core/Languages.h"

namespace quillmere {

bool InstallBuiltInLanguagesAndSwitch(IMainWindowServices& services, const QString& chosen)
{
    const std::filesystem::path folder = services.Folders().languagesFolder;
    const QString wanted = chosen.trimmed().toUpper();
    bool chosenWritten = false;
    for (const QString& name : BuiltInLanguageNames()) {
        const Status written =
            WriteLanguageFile(folder, name, QString::fromUtf8(BuiltInLanguageFile(name)));
        if (!written)
            services.AddLog(services.Langs().GetLangTextWith(
                                3, 122,
                                {{QStringLiteral("<#name>"), name},
                                 {QStringLiteral("<#error>"), ErrorMessage(written.GetError())}}),
                            false, true);
        else if (name == wanted)
            chosenWritten = true;
    }
    // Judged by the chosen language's own file, not by the last one written.
    if (!chosenWritten)
        return false;
    const Languages::ChangeOutcome outcome =
        services.Langs().ChangeLanguage(wanted, true, folder, services.Settings().Language,
                                        [&services] { return services.SaveConfig(); });
    if (outcome.languageSet)
        services.Retranslate();
    return outcome.languageSet && outcome.language == wanted;
}

bool ChooseFirstLanguage(IMainWindowServices& services)
{
    const QString chosen =
        services.Dialogs().ChooseLanguage(services.MainWidget(), BuiltInLanguageNames());
    return InstallBuiltInLanguagesAndSwitch(services, chosen);
}

} // namespace quillmere
