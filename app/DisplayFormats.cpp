#include "DisplayFormats.h"

namespace quillmere {

QString QtDateTimePattern(const QString& pattern)
{
    QString result;
    result.reserve(pattern.size());
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'\'' || c == u'"') {
            quoted = !quoted;
            result += u'\'';
            continue;
        }
        if (quoted)
            result += c;
        else if (c == u'm')
            result += u'M';
        else if (c == u'n')
            result += u'm';
        else
            result += c;
    }
    return result;
}

QString MinutesSecondsText(int64_t seconds)
{
    if (seconds < 0)
        seconds = 0;
    const int64_t minutes = (seconds / 60) % 60;
    return QStringLiteral("%1 min. %2 sec.")
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QColor ColorFromStored(int stored)
{
    const uint32_t value = uint32_t(stored);
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

int StoredFromColor(const QColor& color)
{
    return color.red() + color.green() * 256 + color.blue() * 65536;
}

} // namespace quillmere
