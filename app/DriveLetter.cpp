#include "DriveLetter.h"

namespace quillmere {

QString DriveLetterOf(const QString& entryText)
{
    const qsizetype comma = entryText.indexOf(u',');
    if (comma < 0)
        return {};
    const qsizetype colon = entryText.indexOf(u':', comma + 1);
    return (colon < 0 ? entryText.mid(comma + 1) : entryText.mid(comma + 1, colon - comma - 1))
        .trimmed();
}

} // namespace quillmere
