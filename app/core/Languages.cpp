#include "Languages.h"

#include "FileTypeNames.h"
#include "TableFile.h"

#include <QDir>
#include <QFile>

namespace quillmere {
namespace {

// Section 0: never translated.
LanguageFile ReservedTable()
{
    // Values are not trimmed by the parser, so the space at the end of key 0 is part of the text
    // that callers receive.
    return LanguageFile::ParseText(QStringLiteral(
        "[0]\n"
        "0=Quillmere DVD Burning \n"
        "2=Quillmere DVD Burning is free software. Would you like to support its development with "
        "a donation?\n"
        "3=Quillmere DVD Burning\n"));
}

const QString kResourceFolder = QStringLiteral(":/languages/");

} // namespace

QStringList BuiltInLanguageNames()
{
    QStringList names;
    for (const QString& file :
         QDir(kResourceFolder).entryList({QStringLiteral("*.ini")}, QDir::Files, QDir::Name))
        names.push_back(file.chopped(4).toUpper());
    return names;
}

QByteArray BuiltInLanguageFile(const QString& name)
{
    QFile file(kResourceFolder + name.toUpper() + QStringLiteral(".ini"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool IsSafeLanguageName(const QString& name)
{
    return !name.isEmpty() && !name.startsWith(u'.') && !name.contains(u'/') &&
           !name.contains(u'\\') && !name.contains(QChar(0));
}

std::filesystem::path LanguageFilePath(const std::filesystem::path& languagesFolder,
                                       const QString& name)
{
    const QString wanted = name.toUpper() + QStringLiteral(".INI");
    std::error_code ec;
    // With the error code a missing folder gives an empty iteration instead of an exception, and
    // the path built at the end is returned. If two names differ only in case, whichever the
    // directory lists first is taken, and that order is unspecified.
    for (const auto& entry : std::filesystem::directory_iterator(languagesFolder, ec)) {
        if (QString::fromStdString(entry.path().filename().string()).toUpper() == wanted &&
            entry.is_regular_file(ec))
            return entry.path();
    }
    return languagesFolder / (name.toUpper() + QStringLiteral(".ini")).toStdString();
}

Languages::Languages()
    : m_reserved(ReservedTable()),
      m_english(LanguageFile::Parse(BuiltInLanguageFile(QString::fromLatin1(kEnglishLanguage))))
{
}

QString Languages::GetLangText(int section, int key) const
{
    QString text;
    if (section == 0) {
        text = m_reserved.Value(section, key);
    } else if (m_current != QLatin1String(kEnglishLanguage)) {
        text = m_currentTable.Value(section, key);
        // An entry that is present but empty counts as untranslated, so the English text is shown
        // for it.
        if (text.isEmpty())
            text = m_english.Value(section, key);
    } else {
        text = m_english.Value(section, key);
    }
    // A text found nowhere is shown as its own address, for example "11-84", so the gap can be
    // seen and traced in the interface.
    if (text.isEmpty())
        text = QString::number(section) + u'-' + QString::number(key);
    return DecodeLanguageEscapes(std::move(text));
}

QString ApplyPlaceholders(QString text, const PlaceholderList& placeholders)
{
    for (const Placeholder& placeholder : placeholders)
        if (!placeholder.name.isEmpty())
            text.replace(placeholder.name, placeholder.value, Qt::CaseInsensitive);
    return text;
}

QString Languages::GetLangTextWith(int section, int key, const PlaceholderList& placeholders) const
{
    // Escapes are decoded before the values go in, so a "%0A" inside a placeholder value, such as
    // a file name, stays as written.
    return ApplyPlaceholders(GetLangText(section, key), placeholders);
}

Languages::ChangeOutcome Languages::ChangeLanguage(const QString& name, bool save,
                                                   const std::filesystem::path& languagesFolder,
                                                   QString& setting,
                                                   const std::function<Status()>& store)
{
    ChangeOutcome outcome;
    (void)ExportEnglish(languagesFolder); // rewritten on every change; a failure changes nothing
    const QString wanted = name.trimmed().toUpper();
    auto setLanguage = [&](const QString& language) {
        setting = language;
        outcome.languageSet = true;
        if (save && store)
            (void)store();
    };
    if (wanted == QLatin1String(kEnglishLanguage) || wanted.isEmpty()) {
        m_current = QString::fromLatin1(kEnglishLanguage);
        m_currentTable = {};
        setLanguage(m_current);
    } else {
        const std::filesystem::path path = LanguageFilePath(languagesFolder, wanted);
        std::error_code ec;
        if (IsSafeLanguageName(wanted) && std::filesystem::is_regular_file(path, ec)) {
            auto loaded = LanguageFile::Load(path);
            if (loaded) {
                m_currentTable = std::move(*loaded);
                m_current = wanted;
                setLanguage(wanted);
            } else {
                outcome.status = loaded.GetError();
                m_currentTable = {};
                m_current = QString::fromLatin1(kEnglishLanguage);
                setLanguage(m_current);
            }
        }
    }
    // File types are described in the language of the program, not the system's.
    SetFileTypeLanguage(m_current);
    outcome.language = setting;
    return outcome;
}

Status Languages::ExportEnglish(const std::filesystem::path& languagesFolder) const
{
    const QByteArray text = m_english.ToText().toUtf8();
    return WriteFileAtomically(languagesFolder / "ENGLISH.ini",
                               std::string_view(text.constData(), size_t(text.size())));
}

QStringList CheckLanguageDifferences(const LanguageFile& english, const LanguageFile& translation)
{
    QStringList lines;
    // The English file drives the comparison, so keys that exist only in the translation are not
    // reported.
    for (const LanguageFile::Section& section : english.Sections()) {
        bool missing = false;
        for (const LanguageFile::Entry& entry : section.entries) {
            if (entry.key.trimmed().isEmpty())
                continue;
            // A translation of nothing but spaces is listed as missing here, although GetLangText
            // would show it, because that tests for an empty text without trimming.
            if (!translation.Value(section.name, entry.key).trimmed().isEmpty())
                continue;
            // The section header is written with the first missing key, so a complete section gets
            // only its "OK" line.
            if (!missing)
                lines.push_back(u'[' + section.name + u']');
            missing = true;
            lines.push_back(entry.key + u'=' + entry.value);
        }
        if (!missing)
            lines.push_back(QStringLiteral("Section [") + section.name + QStringLiteral("] OK"));
        lines.push_back(QString());
    }
    return lines;
}

Result<std::filesystem::path> SaveLanguageDifferences(const std::filesystem::path& languagesFolder,
                                                      const QString& name, const QStringList& lines)
{
    // The name becomes part of the file name below, so it is checked before the path is built.
    if (!IsSafeLanguageName(name))
        return MakeError(ErrorKind::InvalidInput, "invalid language name");
    const std::filesystem::path path =
        languagesFolder /
        (QStringLiteral("Differences_") + name.toUpper() + QStringLiteral(".txt")).toStdString();
    QString text = lines.join(QStringLiteral("\r\n"));
    if (!lines.isEmpty())
        text += QStringLiteral("\r\n");
    const QByteArray bytes = text.toUtf8();
    Status status =
        WriteFileAtomically(path, std::string_view(bytes.constData(), size_t(bytes.size())));
    if (!status)
        return status.GetError();
    return path;
}

} // namespace quillmere
