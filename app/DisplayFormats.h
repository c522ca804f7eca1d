#pragma once
// Date, time and colour conversions shared by the windows.

#include <QColor>
#include <QString>
#include <cstdint>

namespace quillmere {

// The program's date patterns use "nn" for minutes and "mm" for months; Qt uses "mm" and "MM".
// "dd/mm/yyyy hh:nn:ss:zzz" becomes "dd/MM/yyyy hh:mm:ss:zzz". Quoted parts are kept.
QString QtDateTimePattern(const QString& pattern);

// The time label of the progress and conversion windows: "05 min. 07 sec." (minutes modulo 60).
QString MinutesSecondsText(int64_t seconds);

// Stored colours are R + G x 256 + B x 65536 (65535 is yellow, not cyan).
QColor ColorFromStored(int stored);
int StoredFromColor(const QColor& color);

} // namespace quillmere
