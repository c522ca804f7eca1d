#pragma once
// The first start's language step: the user picks one of the built-in languages, every
// built-in language file is written into the languages folder, and the chosen one becomes
// current when its own file was written. Each failed write is logged.

#include <QString>

namespace quillmere {

class IMainWindowServices;

// Writes the built-in files and switches to `chosen`; true when it became current.
bool InstallBuiltInLanguagesAndSwitch(IMainWindowServices& services, const QString& chosen);

// Asks (IUserDialogs::ChooseLanguage), then installs and switches.
bool ChooseFirstLanguage(IMainWindowServices& services);

} // namespace quillmere
