#pragma once
// Texts built from numbers and templates: sizes, durations, volume names, medium type names.

#include "Languages.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <array>
#include <cstdint>

namespace quillmere {

struct SettingsRecord;

enum SizeUnit : int
{
    kUnitBytes = 0,
    kUnitKB = 1,
    kUnitMB = 2,
    kUnitGB = 3,
    kUnitAuto = 4
};

// The value with thousands separators and the given decimals (none for bytes and KB), a space
// and the unit name. KB are rounded up; the automatic unit steps from KB up while above 1024.
QString FormatSize(int unit, int decimals, int64_t bytes, const QLocale& locale = QLocale());

struct DurationParts
{
    QString totalMinutes; // x / 60, rounded half to even
    QString totalSeconds; // x, rounded half to even
    QString minutes;      // whole minutes
    QString seconds;      // whole seconds after the minutes
    QString milliseconds; // the fraction of a second, rounded
};
DurationParts SplitDuration(double seconds);

// <#SizeByte>, <#SizeKB>, <#SizeMB>, <#SizeGB>, <#SizeAuto>, with 2 decimals where the unit
// allows.
PlaceholderList SizeTexts(int64_t bytes, const QLocale& locale = QLocale());
// <#TotalMinutes>, <#TotalSeconds>, <#Minutes>, <#Seconds>, <#MSeconds>.
PlaceholderList DurationTexts(double seconds);

struct VolumeTagValues
{
    int increment = 1;
    int files = 0;
    int directories = 0;
    QDateTime now;
};
// Replaces, ignoring case and in this order, <#increment>, <#files>, <#directories> and the date
// tags <#d> <#dd> <#ddd> <#dddd> <#m> <#mm> <#mmm> <#mmmm> <#yy> <#yyyy> <#h> <#hh> <#n> <#nn>
// <#s> <#ss> (day, month, year, hour, minute, second; names from the locale).
QString ExpandTags(const QString& text, const VolumeTagValues& values,
                   const QLocale& locale = QLocale());
// With the data or the audio increment of the settings.
QString ExpandVolumeTags(const QString& text, const SettingsRecord& settings, int files,
                         int directories, const QDateTime& now, const QLocale& locale = QLocale());
QString ExpandAudioTags(const QString& text, const SettingsRecord& settings, int files,
                        int directories, const QDateTime& now, const QLocale& locale = QLocale());

// Display names of the medium types 0 to 22 (the drive layer's table); "UNKNOWN" for any other
// number.
QString MediumTypeName(int type);

} // namespace quillmere
