#pragma once
// What the main window is given from outside: its folders, the program's own command line, the
// drive layer to use, and the dialogs, browser and power-off it talks to (tests replace them).

#include "core/AppFolders.h"
#include "core/Settings.h"

#include <QStringList>
#include <functional>
#include <string>
#include <vector>

namespace quillmere {

class IUserDialogs;
class IUrlOpener;
class IPowerOff;

struct MainWindowDependencies
{
    AppFolders folders;
    QStringList parameters;       // the program's own command line
    std::string aspiLibraryPath;  // "" for the default ASPI-style library
    IUserDialogs* dialogs = nullptr;  // null: the program's own dialogs
    IUrlOpener* urlOpener = nullptr;  // null: the desktop's browser
    IPowerOff* powerOff = nullptr;    // null: logind
    std::vector<ScreenArea> screens;  // empty: the screens of the display
    std::function<bool()> systemOnline; // null: the desktop's network status
};

} // namespace quillmere
