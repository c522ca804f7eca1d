#pragma once
// One language file: INI text with numbered sections ("[11]") and numbered keys ("84=..."),
// comment lines beginning with "//", one value per line. Values are kept raw: the escapes
// "%0D", "%0A" and "%25" are decoded at lookup time. Files are UTF-8; a file that is not valid
// UTF-8 is taken as Windows-1252, the code page of the older 8-bit files.
//
// The reader is tolerant: lines before the first section, lines without "=" and unknown sections
// are kept in the text (so a copy keeps them) but carry no texts; the first occurrence of a key
// in a section wins.

#include "common/Result.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <vector>

namespace quillmere {

class LanguageFile
{
public:
    struct Entry
    {
        QString key;
        QString value;
    };
    struct Section
    {
        QString name;
        std::vector<Entry> entries; // in file order, duplicates included
    };

    static LanguageFile Parse(QByteArrayView bytes);
    static LanguageFile ParseText(const QString& text);
    // Files larger than this are refused by Load: language files are a few hundred kilobytes.
    static constexpr qsizetype kMaxFileSize = 16 * 1024 * 1024;
    static Result<LanguageFile> Load(const std::filesystem::path& path);

    // The raw value, or an empty text when the section or key is missing.
    QString Value(const QString& section, const QString& key) const;
    QString Value(int section, int key) const;
    bool Contains(const QString& section, const QString& key) const;

    const std::vector<Section>& Sections() const { return m_sections; }
    // Every line as loaded, without line ends.
    const QStringList& Lines() const { return m_lines; }
    // The lines joined with CR LF, as the files are written.
    QString ToText() const;
    bool IsEmpty() const { return m_sections.empty(); }

private:
    QStringList m_lines;
    std::vector<Section> m_sections;
    QHash<QString, QHash<QString, QString>> m_index;
};

// Decodes "%0D" (CR), then "%0A" (LF), then "%25" ("%"), each ignoring case.
QString DecodeLanguageEscapes(QString text);

// The placeholder names ("<#name>") that occur in a text, in order of first appearance,
// compared ignoring case and reported in lower case.
QStringList PlaceholdersIn(const QString& text);

} // namespace quillmere
