#pragma once
// Playlists handed to the program (.m3u, .asx): the files they name, relative names taken from
// the playlist's folder. Only entries that exist are returned.

#include <QString>
#include <QStringList>

namespace quillmere {

bool IsPlaylistPath(const QString& path);
// Empty when the playlist cannot be read.
QStringList ReadPlaylist(const QString& path);

} // namespace quillmere
