#pragma once
// Where the converted WAVE files of an audio CD go: the first folder, in the user's order, whose
// file system has room for them. Only folders of the program's own or the user's choice are
// considered, never the root of some other mounted disk.

#include <QString>
#include <QStringList>
#include <cstdint>

namespace quillmere {

struct AppFolders;

// The candidates in order: the setting (when not empty), the program's wave folder, a folder in
// the user's cache and one in the system's temporary folder. Each ends with "/".
QStringList WaveFolderCandidates(const QString& setting, const AppFolders& folders);

// Bytes free on the file system that holds the folder (or would hold it: the nearest existing
// parent is asked); -1 when that cannot be told.
int64_t FreeBytesFor(const QString& folder);

// The first candidate with at least `needed` bytes free that can be created; empty when none.
QString ChooseWaveFolder(const QStringList& candidates, int64_t needed);

} // namespace quillmere
