#pragma once
// The file operations on the languages folder that the settings window and the language windows
// share. Names are looked up without regard to case (the picker and the editor write
// "NAME.INI", older installs "NAME.ini"), and a name that would leave the folder is refused.

#include "common/Result.h"

#include <QString>
#include <QStringList>
#include <filesystem>

namespace quillmere {

class LanguageFile;

// The upper-case base names of the language files ("*.ini" in any case), sorted, each once.
QStringList ListLanguageFiles(const std::filesystem::path& languagesFolder);

// True when a file of that language exists (any case of name and extension).
bool LanguageFileExists(const std::filesystem::path& languagesFolder, const QString& name);

// Writes the text as the language's file, replacing the existing file of that name whatever its
// case, atomically. ErrorKind::InvalidInput for an unsafe name.
Status WriteLanguageFile(const std::filesystem::path& languagesFolder, const QString& name,
                         const QString& text);

// Deletes the language's file. ErrorKind::InvalidInput for an unsafe name or a missing file.
Status DeleteLanguageFile(const std::filesystem::path& languagesFolder, const QString& name);

// Reads the language's file. ErrorKind::InvalidInput for an unsafe name or a missing file.
Result<LanguageFile> ReadLanguageFile(const std::filesystem::path& languagesFolder,
                                      const QString& name);

// Compares the language with English and saves the report beside the languages; its path.
Result<std::filesystem::path> WriteDifferencesReport(const std::filesystem::path& languagesFolder,
                                                     const QString& name,
                                                     const LanguageFile& english);

// The error's message as a text for the user.
QString ErrorMessage(const Error& error);

} // namespace quillmere
