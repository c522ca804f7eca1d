#pragma once
// The texts and numbers of the write-speed box: the "n X (n,nnn KB/s)" entries, the X value of an
// entry, and the KB/s sent to the drive for a chosen X on the loaded medium.

#include <QLocale>
#include <QString>

#include <cstdint>

namespace quillmere {

struct SpeedScale
{
    double factor = 176.46; // KB/s of 1x
    int digitThreshold = 1; // entries of X / threshold above 10 get two digits at least
};

// DVD media: 1385 KB/s per X; BD and HD DVD: 4495.5; CD and everything else: 176.46.
SpeedScale SpeedScaleFor(int mediumType);

// round(kbps / factor)
int SpeedX(double kbps, double factor);

// "4 X (5,540 KB/s)": x as at least one digit (two when x / threshold exceeds 10), kbps with
// the locale's group separator.
QString SpeedEntryText(int x, int kbps, int digitThreshold, const QLocale& locale = QLocale());

// The integer before " X" of an entry; 0 when the entry does not start with one.
int SpeedXFromEntry(const QString& entry);

// KB/s for SET CD SPEED: 0 (the drive's maximum) for 0 X, otherwise round(x * factor), kept
// inside the command's 16-bit field as the command-line tool keeps it.
uint16_t WriteSpeedKBps(int speedX, double factor);

} // namespace quillmere
