#include "TextHelpers.h"

#include "Settings.h"
#include "drive/MediaType.h"

#include <cmath>

namespace quillmere {
namespace {

// With the default rounding mode 2.5 becomes 2 and 3.5 becomes 4.
QString Rounded(double value)
{
    // Ties to even, as the rounding of the original number formats.
    return QString::number(int64_t(std::nearbyint(value)));
}

} // namespace

QString FormatSize(int unit, int decimals, int64_t bytes, const QLocale& locale)
{
    // Rounds up for positive sizes: 1 byte gives 1 KB and 1025 bytes give 2. Adding after the
    // division cannot overflow, unlike adding 1023 first.
    const int64_t kb = bytes / 1024 + (bytes % 1024 != 0 ? 1 : 0);
    static const char* const kNames[] = {"bytes", "KB", "MB", "GB"};
    double value = 0;
    int shown = unit;
    switch (unit) {
    case kUnitBytes:
        value = double(bytes);
        break;
    case kUnitKB:
        value = double(kb);
        break;
    case kUnitMB:
        value = double(kb) / 1024;
        break;
    case kUnitGB:
        value = double(kb) / 1024 / 1024;
        break;
    // Takes kUnitAuto and any unknown unit, so shown is a valid index into kNames. The comparison
    // is strict: 1024 KB stays in KB, while 1536 KB becomes 1.5 MB. GB is the last step, however
    // large the value.
    default:
        value = double(kb);
        shown = kUnitKB;
        while (value > 1024 && shown < kUnitGB) {
            value /= 1024;
            ++shown;
        }
        break;
    }
    if (shown == kUnitBytes || shown == kUnitKB)
        decimals = 0;
    decimals = std::clamp(decimals, 0, 9);
    // Bytes are formatted from the integer, since a double is not exact above 2^53.
    const QString number = shown == kUnitBytes ? locale.toString(qlonglong(bytes))
                                               : locale.toString(value, 'f', decimals);
    return number + u' ' + QLatin1String(kNames[shown]);
}

// The totals round while the parts truncate. For 89.5 seconds the totals are 1 minute and 90
// seconds, and the parts are 1 minute, 29 seconds and 500 milliseconds.
DurationParts SplitDuration(double x)
{
    // Infinity and NaN have no int64_t value, and converting them would be undefined.
    if (!std::isfinite(x))
        x = 0;
    DurationParts parts;
    parts.totalMinutes = Rounded(x / 60);
    parts.totalSeconds = Rounded(x);
    const double minutes = std::trunc(x / 60);
    parts.minutes = QString::number(int64_t(minutes));
    parts.seconds = QString::number(int64_t(std::trunc(x - minutes * 60)));
    parts.milliseconds = Rounded((x - std::trunc(x)) * 1000);
    return parts;
}

PlaceholderList SizeTexts(int64_t bytes, const QLocale& locale)
{
    return {{QStringLiteral("<#SizeByte>"), FormatSize(kUnitBytes, 2, bytes, locale)},
            {QStringLiteral("<#SizeKB>"), FormatSize(kUnitKB, 2, bytes, locale)},
            {QStringLiteral("<#SizeMB>"), FormatSize(kUnitMB, 2, bytes, locale)},
            {QStringLiteral("<#SizeGB>"), FormatSize(kUnitGB, 2, bytes, locale)},
            {QStringLiteral("<#SizeAuto>"), FormatSize(kUnitAuto, 2, bytes, locale)}};
}

PlaceholderList DurationTexts(double seconds)
{
    const DurationParts parts = SplitDuration(seconds);
    return {{QStringLiteral("<#TotalMinutes>"), parts.totalMinutes},
            {QStringLiteral("<#TotalSeconds>"), parts.totalSeconds},
            {QStringLiteral("<#Minutes>"), parts.minutes},
            {QStringLiteral("<#Seconds>"), parts.seconds},
            {QStringLiteral("<#MSeconds>"), parts.milliseconds}};
}

QString ExpandTags(const QString& text, const VolumeTagValues& values, const QLocale& locale)
{
    QString result = text;
    // Each tag is matched with its closing bracket, so the one-letter day tag does not hit the
    // start of the two-letter one. As case is ignored, M and m cannot be told apart, which is why
    // minutes use n.
    auto replace = [&result](const char* tag, const QString& value) {
        result.replace(QLatin1String(tag), value, Qt::CaseInsensitive);
    };
    replace("<#increment>", QString::number(values.increment));
    replace("<#files>", QString::number(values.files));
    replace("<#directories>", QString::number(values.directories));
    const QDate date = values.now.date();
    const QTime time = values.now.time();
    auto twoDigits = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    replace("<#d>", QString::number(date.day()));
    replace("<#dd>", twoDigits(date.day()));
    replace("<#ddd>", locale.dayName(date.dayOfWeek(), QLocale::ShortFormat));
    replace("<#dddd>", locale.dayName(date.dayOfWeek(), QLocale::LongFormat));
    replace("<#m>", QString::number(date.month()));
    replace("<#mm>", twoDigits(date.month()));
    replace("<#mmm>", locale.monthName(date.month(), QLocale::ShortFormat));
    replace("<#mmmm>", locale.monthName(date.month(), QLocale::LongFormat));
    // The remainder drops the century: 2007 gives 07.
    replace("<#yy>", twoDigits(date.year() % 100));
    replace("<#yyyy>", QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0')));
    replace("<#h>", QString::number(time.hour()));
    replace("<#hh>", twoDigits(time.hour()));
    replace("<#n>", QString::number(time.minute()));
    replace("<#nn>", twoDigits(time.minute()));
    replace("<#s>", QString::number(time.second()));
    replace("<#ss>", twoDigits(time.second()));
    return result;
}

QString ExpandVolumeTags(const QString& text, const SettingsRecord& settings, int files,
                         int directories, const QDateTime& now, const QLocale& locale)
{
    // The braces fill VolumeTagValues in declaration order. Files and directories are both int, so
    // swapping them would still compile.
    return ExpandTags(text, {settings.DataVolumeIncrement, files, directories, now}, locale);
}

QString ExpandAudioTags(const QString& text, const SettingsRecord& settings, int files,
                        int directories, const QDateTime& now, const QLocale& locale)
{
    return ExpandTags(text, {settings.AudioVolumeIncrement, files, directories, now}, locale);
}

QString MediumTypeName(int type)
{
    return QLatin1String(drive::MediaTypeName(type < 0 ? 0u : uint32_t(type)));
}

} // namespace quillmere
