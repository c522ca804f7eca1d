#pragma once
// The numbers and texts the progress window derives from a recorder's counters: percentages in
// 64 bits (audio sizes pass 2^31 bytes), the erase progress estimated from the elapsed time, the
// speed factor, the time and data-amount labels, and gauge values scaled into the int range.

#include <QLocale>
#include <QString>
#include <cstdint>

namespace quillmere {

// 0 to 100; 0 while the maximum is not known yet (0 or less).
int PercentOf(int64_t position, int64_t maximum);

// An erase reports no progress: it is estimated from the elapsed seconds, the write speed in
// KB/s, the medium type and the erase kind, and stops at 100.
int EraseProgressPercent(double elapsedSeconds, double speedKBps, int mediumType, bool quick);

// "4.0 X ": the speed as a multiple of the medium's 1x rate.
QString SpeedFactorText(double speedKBps, int mediumType);


// "12.50/700.00 MByte".
QString DataAmountText(double doneMegabytes, double totalMegabytes, const QLocale& locale);

// A gauge takes ints: both values scaled alike so that the maximum fits.
struct GaugeValues
{
    int position = 0;
    int maximum = 0;
};
GaugeValues ScaleForGauge(int64_t position, int64_t maximum);

} // namespace quillmere
