#pragma once
// The interface texts: the reserved table (never translated), the English table carried in the
// program, and the table of the current language loaded from the languages folder. Every text is
// looked up at the moment of use by section and key; nothing is cached by the callers.

#include "LanguageFile.h"
#include "common/Result.h"

#include <QString>
#include <filesystem>
#include <functional>
#include <vector>

namespace quillmere {

struct Placeholder
{
    QString name; // including "<#" and ">"
    QString value;
};
using PlaceholderList = std::vector<Placeholder>;

inline constexpr const char* kEnglishLanguage = "ENGLISH";

// The languages the program carries (the base names of the files in resources/languages).
QStringList BuiltInLanguageNames();
// The text of a built-in language file, empty when there is none of that name.
QByteArray BuiltInLanguageFile(const QString& name);

// A language name is a file's base name: no path separators, no leading dot, not empty.
bool IsSafeLanguageName(const QString& name);

// "languages/NAME.ini", matching the base name and the extension regardless of case; the
// canonical path when no such file exists.
std::filesystem::path LanguageFilePath(const std::filesystem::path& languagesFolder,
                                       const QString& name);

// Callers pass the section and key as literal numbers: a test scans the sources for
// "GetLangText(S, K" and checks that the English table has every text looked up.
class Languages
{
public:
    Languages(); // builds the reserved and English tables from the program's own data

    QString GetLangText(int section, int key) const;
    // Replaces, ignoring case and strictly in list order, every occurrence of each name.
    QString GetLangTextWith(int section, int key, const PlaceholderList& placeholders) const;

    // The upper-cased name of the language whose table is loaded ("ENGLISH" when none is).
    const QString& CurrentLanguage() const { return m_current; }
    const LanguageFile& English() const { return m_english; }
    const LanguageFile& CurrentTable() const { return m_currentTable; }

    struct ChangeOutcome
    {
        bool languageSet = false; // the setting was changed (to the name or, on failure, English)
        QString language;         // the setting's value afterwards
        Status status;            // a language file that could not be read
    };
    // The non-window part of a language change: exports English, loads the named file when it
    // exists, and sets the language setting (calling store when save is true). A missing file
    // changes nothing; an unreadable one falls back to English. The caller re-translates.
    ChangeOutcome ChangeLanguage(const QString& name, bool save,
                                 const std::filesystem::path& languagesFolder, QString& setting,
                                 const std::function<Status()>& store);

    // Writes the English table as "ENGLISH.ini" into the languages folder (atomically).
    Status ExportEnglish(const std::filesystem::path& languagesFolder) const;

private:
    LanguageFile m_reserved;
    LanguageFile m_english;
    LanguageFile m_currentTable;
    QString m_current = QString::fromLatin1(kEnglishLanguage);
};

// Applies the placeholders to a text, ignoring case, in list order.
QString ApplyPlaceholders(QString text, const PlaceholderList& placeholders);

// The "check current language" report: for each section of the English file, the keys whose
// value is empty or missing in the translation ("[S]" and then "key=English text" lines), or
// "Section [S] OK"; an empty line after each section.
QStringList CheckLanguageDifferences(const LanguageFile& english, const LanguageFile& translation);
// Saves the report as "Differences_NAME.txt" in the languages folder; returns its path.
Result<std::filesystem::path> SaveLanguageDifferences(const std::filesystem::path& languagesFolder,
                                                      const QString& name,
                                                      const QStringList& lines);

} // namespace quillmere
