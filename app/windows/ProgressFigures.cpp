#include "windows/ProgressFigures.h"

#include "drive/MediaType.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace quillmere {

int PercentOf(int64_t position, int64_t maximum)
{
    if (maximum <= 0 || position <= 0)
        return 0;
    if (position >= maximum)
        return 100;
    // long double: position * 100 would overflow 64 bits near the top of the range.
    return int(static_cast<long double>(position) * 100 / maximum);
}

int EraseProgressPercent(double elapsedSeconds, double speedKBps, int mediumType, bool quick)
{
    double rate = 176.46;
    double factor = quick ? 2.75 : 25;
    if (mediumType >= 4 && mediumType <= 12) {
        rate = 1385;
        factor = quick ? 1.1 : 12.5;
    } else if (mediumType >= 13 && mediumType <= 19) {
        rate = 4495;
        factor = quick ? 0.55 : 6.25;
    }
    if (elapsedSeconds <= 0 || speedKBps <= 0)
        return 0;
    const double percent = std::round(elapsedSeconds * speedKBps / rate / factor);
    return int(std::clamp(percent, 0.0, 100.0));
}

QString SpeedFactorText(double speedKBps, int mediumType)
{
    const double factor = speedKBps / drive::SpeedFactorKBps(uint8_t(mediumType));
    return QString::number(factor, 'f', 1) + QStringLiteral(" X ");
}

QString DataAmountText(double doneMegabytes, double totalMegabytes, const QLocale& locale)
{
    return locale.toString(doneMegabytes, 'f', 2) + QLatin1Char('/') +
           locale.toString(totalMegabytes, 'f', 2) + QStringLiteral(" MByte");
}

GaugeValues ScaleForGauge(int64_t position, int64_t maximum)
{
    if (maximum <= 0)
        return {0, 0};
    position = std::clamp<int64_t>(position, 0, maximum);
    int64_t divisor = 1;
    while (maximum / divisor > INT_MAX)
        divisor *= 2;
    return {int(position / divisor), int(maximum / divisor)};
}

} // namespace quillmere
