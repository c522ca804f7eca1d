#include "LanguageFile.h"

#include "TableCodec.h"
#include "TableFile.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace quillmere {

LanguageFile LanguageFile::Parse(QByteArrayView bytes)
{
    // The byte order mark goes before the encoding test, so it cannot end up in the first line
    // even when the rest is decoded as Windows-1252.
    if (bytes.startsWith("\xef\xbb\xbf"))
        bytes = bytes.sliced(3);
    const std::string_view view(bytes.data(), size_t(bytes.size()));
    if (IsValidUtf8(view))
        return ParseText(QString::fromUtf8(bytes));
    // Files of the older 8-bit format are Windows-1252; Latin-1 when that codec is not built in.
    QStringDecoder windows1252("windows-1252");
    if (windows1252.isValid())
        return ParseText(windows1252.decode(bytes));
    return ParseText(QString::fromLatin1(bytes));
}

LanguageFile LanguageFile::ParseText(const QString& text)
{
    LanguageFile file;
    file.m_lines = text.split(u'\n');
    // A text ending in a line feed splits into one extra empty piece. Dropping it keeps ToText,
    // which ends every line with CR LF, from adding a blank line.
    if (!file.m_lines.isEmpty() && file.m_lines.back().isEmpty())
        file.m_lines.removeLast();
    Section* current = nullptr;
    QHash<QString, QString>* currentIndex = nullptr;
    for (QString& line : file.m_lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QStringLiteral("//")))
            continue;
        if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            const QString name = trimmed.sliced(1, trimmed.size() - 2).trimmed();
            file.m_sections.push_back({name, {}});
            current = &file.m_sections.back();
            // Both pointers are renewed at each header, since adding a section or an index entry
            // may move the earlier ones. A repeated section name gets a second Section but shares
            // the index entry, so the first key wins across both.
            currentIndex = &file.m_index[name];
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!current || equals < 0)
            continue;
        // Only the key is trimmed: "84 = a=b" gives the key "84" and the value " a=b".
        Entry entry{line.first(equals).trimmed(), line.sliced(equals + 1)};
        if (!currentIndex->contains(entry.key))
            currentIndex->insert(entry.key, entry.value);
        current->entries.push_back(std::move(entry));
    }
    return file;
}

Result<LanguageFile> LanguageFile::Load(const std::filesystem::path& path)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && size > uintmax_t(kMaxFileSize))
        return MakeError(ErrorKind::InvalidInput,
                         path.string() + " is too large for a language file");
    auto bytes = ReadWholeFile(path, {1, std::chrono::milliseconds(0), {}, uint64_t(kMaxFileSize)});
    if (!bytes)
        return bytes.GetError();
    return Parse(
        QByteArrayView(reinterpret_cast<const char*>(bytes->data()), qsizetype(bytes->size())));
}

QString LanguageFile::Value(const QString& section, const QString& key) const
{
    auto sectionIt = m_index.constFind(section);
    if (sectionIt == m_index.constEnd())
        return {};
    return sectionIt->value(key);
}

QString LanguageFile::Value(int section, int key) const
{
    return Value(QString::number(section), QString::number(key));
}

bool LanguageFile::Contains(const QString& section, const QString& key) const
{
    auto sectionIt = m_index.constFind(section);
    return sectionIt != m_index.constEnd() && sectionIt->contains(key);
}

QString LanguageFile::ToText() const
{
    QString text = m_lines.join(QStringLiteral("\r\n"));
    if (!m_lines.isEmpty())
        text += QStringLiteral("\r\n");
    return text;
}

QString DecodeLanguageEscapes(QString text)
{
    if (!text.contains(u'%'))
        return text;
    text.replace(QStringLiteral("%0D"), QStringLiteral("\r"), Qt::CaseInsensitive);
    text.replace(QStringLiteral("%0A"), QStringLiteral("\n"), Qt::CaseInsensitive);
    // "%25" must be decoded last: "%250D" then ends as the literal text "%0D" instead of a
    // carriage return.
    text.replace(QStringLiteral("%25"), QStringLiteral("%"), Qt::CaseInsensitive);
    return text;
}

QStringList PlaceholdersIn(const QString& text)
{
    // The name may not contain "<", ">" or "#", so an unclosed start is passed over: "<#a<#b>"
    // yields only "<#b>".
    static const QRegularExpression pattern(QStringLiteral("<#[^<>#]+>"));
    QStringList names;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QString name = it.next().captured(0).toLower();
        if (!names.contains(name))
            names.push_back(name);
    }
    return names;
}

} // namespace quillmere
