#include "NodeDetails.h"

#include "core/FileTypeNames.h"

#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>
#include <cmath>
#include <sys/stat.h>

namespace quillmere {
namespace {

constexpr int64_t kMillisecondsPerDay = 86400000;
constexpr int kMaxTypeNameLength = 80;

QDate DayZero()
{
    return QDate(1899, 12, 30);
}

const QMimeDatabase& Mimes()
{
    static const QMimeDatabase database;
    return database;
}

QFileIconProvider& IconProvider()
{
    static QFileIconProvider provider;
    return provider;
}

} // namespace

std::optional<NodeDetails> ReadNodeDetails(const QString& path, bool isFolder)
{
    const QFileInfo info(path);
    if (!info.exists() || (isFolder ? !info.isDir() : !info.isFile()))
        return std::nullopt;
    NodeDetails details;
    details.typeName = TypeNameOf(path, isFolder);
    if (isFolder)
        details.attributes |= kAttributeFolder;
    else
        details.attributes |= kAttributeArchive;
    if (!info.permission(QFileDevice::WriteOwner))
        details.attributes |= kAttributeReadOnly;
    if (info.fileName().startsWith(u'.'))
        details.attributes |= kAttributeHidden;
    // From stat itself: Qt reads a time of 0 (1 January 1970) as "no time".
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    const int64_t milliseconds =
        int64_t(status.st_mtim.tv_sec) * 1000 + int64_t(status.st_mtim.tv_nsec / 1000000);
    details.modified = DaysSince1899(QDateTime::fromMSecsSinceEpoch(milliseconds).toLocalTime());
    return details;
}

QString AttributeLetters(uint32_t attributes)
{
    QString letters;
    if (attributes & kAttributeReadOnly)
        letters += u'R';
    if (attributes & kAttributeHidden)
        letters += u'H';
    if (attributes & kAttributeSystem)
        letters += u'S';
    if (attributes & kAttributeArchive)
        letters += u'A';
    if (attributes & kAttributeFolder)
        letters += u'D';
    return letters;
}

double DaysSince1899(const QDateTime& localTime)
{
    if (!localTime.isValid())
        return 0;
    const double days = double(DayZero().daysTo(localTime.date()));
    return days + double(localTime.time().msecsSinceStartOfDay()) / double(kMillisecondsPerDay);
}

QDateTime DateTimeOfDays(double days)
{
    if (!std::isfinite(days) || days < -657434 || days > 2958466)
        return {};
    // Wall-clock arithmetic in UTC, so that no daylight-saving step moves the time.
    const QDateTime zero(DayZero(), QTime(0, 0), Qt::UTC);
    return zero.addMSecs(int64_t(std::llround(days * double(kMillisecondsPerDay))));
}

QString ModifiedText(double days, const QString& format)
{
    const QDateTime time = DateTimeOfDays(days);
    return time.isValid() ? time.toString(format) : QString();
}

QString FolderTypeName()
{
    return FileTypeDescription(Mimes().mimeTypeForName(QStringLiteral("inode/directory")))
        .left(kMaxTypeNameLength);
}

QString TypeNameOf(const QString& path, bool isFolder)
{
    // Matching by extension keeps the first draw of a large tree from reading every file.
    return isFolder
               ? FolderTypeName()
               : FileTypeDescription(Mimes().mimeTypeForFile(path, QMimeDatabase::MatchExtension))
                     .left(kMaxTypeNameLength);
}

NodeIcon IconForNode(const QString& path, const QString& name, bool isFolder)
{
    NodeIcon icon;
    if (isFolder) {
        icon.key = QStringLiteral("inode/directory");
        icon.normal = IconProvider().icon(QFileIconProvider::Folder);
        icon.open = icon.normal;
        return icon;
    }
    const QMimeType type = Mimes().mimeTypeForFile(path.isEmpty() ? name : path,
                                                   QMimeDatabase::MatchExtension);
    icon.key = type.name();
    icon.normal = QIcon::fromTheme(type.iconName(), IconProvider().icon(QFileIconProvider::File));
    icon.open = icon.normal;
    return icon;
}

} // namespace quillmere
