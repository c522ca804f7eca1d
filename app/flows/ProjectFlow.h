#pragma once
// Saving the compilation as a project file and loading one back: from the menu (with the file
// dialogs), the command line and a hand-over. Failures are said, never silent: a save that fails
// leaves the previous file as it was, a file that is no project leaves the compilation as it
// was, a damaged tree loads what was read before the damage and says so.

#include <QString>

namespace quillmere {

class CompilationArea;
class IMainWindowServices;

bool AskAndSaveProject(CompilationArea& area, IMainWindowServices& services);
bool AskAndLoadProject(CompilationArea& area, IMainWindowServices& services);

bool SaveProjectTo(CompilationArea& area, IMainWindowServices& services, const QString& fileName);
// True when the file was a project (a damaged tree included).
bool LoadProjectFrom(CompilationArea& area, IMainWindowServices& services, const QString& fileName);

} // namespace quillmere
