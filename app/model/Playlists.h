#pragma once
// Playlists (".m3u", ".asx"): the local files they name, resolved against the playlist's folder.

#include <QString>
#include <QStringList>

namespace quillmere {

bool IsPlaylistPath(const QString& path);

struct PlaylistEntries
{
    bool readable = true;
    QStringList paths;   // absolute, in playlist order
    QStringList skipped; // entries that are no local files (http://, mms://, ...)
};
PlaylistEntries ReadPlaylist(const QString& path);
// The parsers on the playlist's text, for callers that have it already.
PlaylistEntries ParseM3u(const QString& text, const QString& folder);
PlaylistEntries ParseAsx(const QString& text, const QString& folder);

} // namespace quillmere
