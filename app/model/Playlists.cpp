#include "Playlists.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUrl>

namespace quillmere {
namespace {

constexpr qint64 kMaxPlaylistBytes = 16 * 1024 * 1024;

// A local path for an entry, or empty when the entry is a remote address.
QString ResolveEntry(const QString& entry, const QString& folder)
{
    const qsizetype scheme = entry.indexOf(QStringLiteral("://"));
    if (scheme > 1) {
        const QUrl url(entry);
        return url.isLocalFile() ? QDir::cleanPath(url.toLocalFile()) : QString();
    }
    // Joined by hand: QDir reads a name beginning with ":" as one of the program's resources.
    if (entry.startsWith(u'/'))
        return QDir::cleanPath(entry);
    return QDir::cleanPath(folder + u'/' + entry);
}

void AddEntry(PlaylistEntries& result, const QString& entry, const QString& folder)
{
    const QString path = ResolveEntry(entry, folder);
    if (path.isEmpty())
        result.skipped.push_back(entry);
    else
        result.paths.push_back(path);
}

QString DecodeText(const QByteArray& bytes)
{
    // Playlists are UTF-8 today; older ones are in the Windows code page.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder legacy("windows-1252");
    return legacy.isValid() ? QString(legacy.decode(bytes)) : QString::fromLatin1(bytes);
}

} // namespace

bool IsPlaylistPath(const QString& path)
{
    return path.endsWith(QStringLiteral(".m3u"), Qt::CaseInsensitive)
           || path.endsWith(QStringLiteral(".asx"), Qt::CaseInsensitive);
}

PlaylistEntries ParseM3u(const QString& text, const QString& folder)
{
    PlaylistEntries result;
    for (QStringView line : QStringView(text).split(u'\n')) {
        const QString entry = line.trimmed().toString();
        if (entry.size() < 2 || entry.startsWith(u'#'))
            continue;
        AddEntry(result, entry, folder);
    }
    return result;
}

PlaylistEntries ParseAsx(const QString& text, const QString& folder)
{
    static const QString marker = QStringLiteral("<REF href=");
    PlaylistEntries result;
    for (QStringView line : QStringView(text).split(u'\n')) {
        const qsizetype start = line.indexOf(marker, 0, Qt::CaseInsensitive);
        if (start < 0)
            continue;
        const qsizetype from = start + marker.size() + 1; // past the opening quote
        if (from > line.size())
            continue;
        qsizetype end = line.indexOf(u'"', from);
        if (end < 0)
            end = line.indexOf(u'\'', from);
        if (end < 0)
            continue;
        QString entry = line.mid(from, end - from).toString();
        entry.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
        entry.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
        entry.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
        entry.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
        entry.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        entry = entry.trimmed();
        if (!entry.isEmpty())
            AddEntry(result, entry, folder);
    }
    return result;
}

PlaylistEntries ReadPlaylist(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxPlaylistBytes) {
        PlaylistEntries failed;
        failed.readable = false;
        return failed;
    }
    const QString text = DecodeText(file.readAll());
    const QString folder = QFileInfo(path).absolutePath();
    if (path.endsWith(QStringLiteral(".asx"), Qt::CaseInsensitive))
        return ParseAsx(text, folder);
    return ParseM3u(text, folder);
}

} // namespace quillmere
