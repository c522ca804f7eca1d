#pragma once
// The options of the window program's command line that come before the command language:
// --help, --version, and the options a desktop entry or file manager uses for its actions
// (--add, --burn, --burn-image, --erase, --disc-info), which become a command word with a list
// file in the queue folder.

#include <QString>
#include <QStringList>
#include <filesystem>

namespace quillmere {

struct ProgramOptions
{
    enum class Outcome { Run, Help, Version, Error };
    Outcome outcome = Outcome::Run;
    QStringList parameters; // what the command language gets (Run)
    QString error;          // Error: what was wrong, for standard error
};

// arguments: the command line without the program name. A list file is written into
// queueFolder only for the action options given files.
ProgramOptions ParseProgramOptions(const QStringList& arguments,
                                   const std::filesystem::path& queueFolder);

QString ProgramHelpText();
QString ProgramVersionText();

} // namespace quillmere
