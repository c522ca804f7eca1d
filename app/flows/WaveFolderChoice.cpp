#include "flows/WaveFolderChoice.h"

#include "core/AppFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>

namespace quillmere {
namespace {

QString WithSlash(QString folder)
{
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

} // namespace

QStringList WaveFolderCandidates(const QString& setting, const AppFolders& folders)
{
    QStringList candidates;
    auto add = [&candidates](const QString& folder) {
        const QString path = WithSlash(QDir::cleanPath(folder));
        if (!folder.trimmed().isEmpty() && !candidates.contains(path))
            candidates << path;
    };
    add(setting);
    add(QFile::decodeName(folders.wavFolder.c_str()));
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (!cache.isEmpty())
        add(cache + QStringLiteral("/QuillmereTempAudio"));
    add(QDir::tempPath() + QStringLiteral("/QuillmereTempAudio"));
    return candidates;
}

int64_t FreeBytesFor(const QString& folder)
{
    QString existing = QDir::cleanPath(folder);
    while (!existing.isEmpty() && !QFileInfo(existing).isDir()) {
        const QString parent = QFileInfo(existing).path();
        if (parent == existing)
            return -1;
        existing = parent;
    }
    const QStorageInfo storage(existing);
    if (!storage.isValid() || !storage.isReady())
        return -1;
    return storage.bytesAvailable();
}

QString ChooseWaveFolder(const QStringList& candidates, int64_t needed)
{
    for (const QString& candidate : candidates) {
        const int64_t free = FreeBytesFor(candidate);
        if (free < 0 || free < needed)
            continue;
        if (QDir().mkpath(candidate) && QFileInfo(candidate).isWritable())
            return candidate;
    }
    return {};
}

} // namespace quillmere
