#include "flows/SpeedList.h"

#include "drive/MediaType.h"

#include <algorithm>
#include <cmath>

namespace quillmere {

SpeedScale SpeedScaleFor(int mediumType)
{
    const auto type = uint8_t(std::clamp(mediumType, 0, 255));
    const int threshold = drive::IsDvdMedium(type) ? 7 : drive::IsBdOrHdDvdMedium(type) ? 22 : 1;
    return {drive::SpeedFactorKBps(type), threshold};
}

int SpeedX(double kbps, double factor)
{
    return factor > 0 ? int(std::lround(kbps / factor)) : 0;
}

QString SpeedEntryText(int x, int kbps, int digitThreshold, const QLocale& locale)
{
    QLocale grouped = locale;
    grouped.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    const int width = digitThreshold > 0 && x / digitThreshold > 10 ? 2 : 1;
    return QStringLiteral("%1 X (%2 KB/s)")
        .arg(x, width, 10, QLatin1Char('0'))
        .arg(grouped.toString(kbps));
}

int SpeedXFromEntry(const QString& entry)
{
    const qsizetype end = entry.indexOf(QLatin1String(" X"));
    if (end <= 0)
        return 0;
    bool ok = false;
    const int x = entry.left(end).trimmed().toInt(&ok);
    return ok && x > 0 ? x : 0;
}

uint16_t WriteSpeedKBps(int speedX, double factor)
{
    if (speedX <= 0)
        return 0;
    const double kbps = std::round(double(speedX) * factor);
    return uint16_t(std::clamp(kbps, 1.0, 65534.0));
}

} // namespace quillmere
