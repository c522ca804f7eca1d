#include "Playlists.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace quillmere {
namespace {

constexpr qint64 kMaxPlaylistBytes = 4 * 1024 * 1024;

QString Resolve(const QDir& folder, QString entry)
{
    entry = entry.trimmed();
    if (entry.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive))
        entry = QUrl(entry).toLocalFile();
    entry.replace(u'\\', u'/');
    if (entry.isEmpty() || entry.contains(QStringLiteral("://")))
        return {};
    const QFileInfo info(folder, entry);
    return info.exists() ? info.absoluteFilePath() : QString();
}

} // namespace

bool IsPlaylistPath(const QString& path)
{
    return path.endsWith(QStringLiteral(".m3u"), Qt::CaseInsensitive) ||
           path.endsWith(QStringLiteral(".asx"), Qt::CaseInsensitive);
}

QStringList ReadPlaylist(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxPlaylistBytes)
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    const QDir folder = QFileInfo(path).absoluteDir();
    QStringList entries;
    if (path.endsWith(QStringLiteral(".asx"), Qt::CaseInsensitive)) {
        static const QRegularExpression ref(
            QStringLiteral(R"re(<ref\s+href\s*=\s*"([^"]*)")re"),
            QRegularExpression::CaseInsensitiveOption);
        for (auto it = ref.globalMatch(text); it.hasNext();) {
            const QString resolved = Resolve(folder, it.next().captured(1));
            if (!resolved.isEmpty())
                entries << resolved;
        }
        return entries;
    }
    for (const QString& line : text.split(u'\n')) {
        const QString entry = line.trimmed();
        if (entry.isEmpty() || entry.startsWith(u'#'))
            continue;
        const QString resolved = Resolve(folder, entry);
        if (!resolved.isEmpty())
            entries << resolved;
    }
    return entries;
}

} // namespace quillmere
