#pragma once
// What a node shows about its source: type name, attribute letters, modification time, icons.
// Read only when the node is first drawn.

#include <QDateTime>
#include <QIcon>
#include <QString>
#include <cstdint>
#include <optional>

namespace quillmere {

inline constexpr uint32_t kAttributeReadOnly = 1;
inline constexpr uint32_t kAttributeHidden = 2;
inline constexpr uint32_t kAttributeSystem = 4;
inline constexpr uint32_t kAttributeFolder = 16;
inline constexpr uint32_t kAttributeArchive = 32;

struct NodeDetails
{
    QString typeName;
    uint32_t attributes = 0;
    double modified = 0;
};
// Empty when the source is gone.
std::optional<NodeDetails> ReadNodeDetails(const QString& path, bool isFolder);

// "R", "H", "S", "A", "D" in this order for read-only, hidden, system, archive and folder.
QString AttributeLetters(uint32_t attributes);

// Local wall-clock time as days since 30 December 1899, and back to text.
double DaysSince1899(const QDateTime& localTime);
QDateTime DateTimeOfDays(double days);
QString ModifiedText(double days, const QString& format);

struct NodeIcon
{
    QString key; // nodes of one key share the icon
    QIcon normal;
    QIcon open;
};
// The type name of folders, also for the ones the user makes.
QString FolderTypeName();
// The type name of a file (by its name) or folder, in the program's language.
QString TypeNameOf(const QString& path, bool isFolder);

NodeIcon IconForNode(const QString& path, const QString& name, bool isFolder);

} // namespace quillmere
