#pragma once
// The rules names and sizes of the compilation follow, shared by adding, editing, moving and
// loading projects.

#include <QString>
#include <cstdint>

namespace quillmere {

struct QueueNode;

inline constexpr int kMaxDiscNameLength = 106;   // a name on the disc
inline constexpr int kMaxValidNameLength = 260;  // a name typed by the user
inline constexpr int64_t kMaxFileSize = 4294967296; // larger files are refused

// At most 260 characters and none of / \ * " < > |; the colon and question mark are allowed.
bool IsValidName(const QString& name);

// A child of parent whose name equals name with the case folding the disc's file systems use.
bool NameExists(const QString& name, const QueueNode& parent,
                const QueueNode* except = nullptr);
// The key names are compared by (the image engine's folding).
QString FoldedName(const QString& name);

// A file name over 106 characters keeps its extension after the first 106 - (extension length)
// characters; with an extension of 106 characters or more the whole name is cut. Never splits a
// surrogate pair.
QString ShortenFileName(const QString& name);
QString ShortenFolderName(const QString& name);
// The first count UTF-16 units, one fewer when the cut would split a surrogate pair.
QString CutAtCharacter(const QString& text, int count);

// ";" and "\" (the engine's path separator) become "_".
QString ReplaceForbiddenCharacters(const QString& name);

// The last component of a path: after the last "/", trailing slashes ignored.
QString NameOfPath(const QString& path);

} // namespace quillmere
