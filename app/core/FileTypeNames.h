#pragma once
// The descriptions of file types (the compilation's "Type" column) in the program's language.
// QMimeType::comment() picks the translation by the process's default locale, which is the
// system's; the program's language is chosen apart from it, and the numbers and dates shown
// keep following the system. shared-mime-info carries every translation of a type in its own
// file, where the one of the program's language is taken.

#include <QMimeType>
#include <QString>

namespace quillmere {

// The language the descriptions are given in, by the program's language name ("GERMAN";
// the English name of a language). A name that is no language gives the system's.
void SetFileTypeLanguage(const QString& programLanguage);

// The type's description in that language; the untranslated (English) description when the
// type has none in it, and Qt's own when shared-mime-info has no file for the type.
QString FileTypeDescription(const QMimeType& type);

} // namespace quillmere
