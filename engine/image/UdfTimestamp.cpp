#include "image/UdfTimestamp.h"

namespace quillmere::image {

UdfTimestamp UdfTimestampFromUtc(std::chrono::system_clock::time_point time)
{
    using namespace std::chrono;
    const auto seconds = floor<std::chrono::seconds>(time);
    const auto days = floor<std::chrono::days>(seconds);
    const year_month_day date{days};
    const hh_mm_ss clock{seconds - days};
    UdfTimestamp stamp;
    stamp.year = int16_t(int(date.year()));
    stamp.month = uint8_t(unsigned(date.month()));
    stamp.day = uint8_t(unsigned(date.day()));
    stamp.hour = uint8_t(clock.hours().count());
    stamp.minute = uint8_t(clock.minutes().count());
    stamp.second = uint8_t(clock.seconds().count());
    const auto micro = duration_cast<microseconds>(time - seconds).count();
    stamp.centiseconds = uint8_t(micro / 10000);
    stamp.hundredsOfMicroseconds = uint8_t(micro / 100 % 100);
    stamp.microseconds = uint8_t(micro % 100);
    return stamp;
}

void WriteUdfTimestamp(FieldWriter& writer, const UdfTimestamp& time)
{
    // Put together here and written in one step: every File Entry holds three of them.
    const uint16_t year = uint16_t(time.year);
    const uint8_t bytes[12] = {0x00,
                               0x10, // type and time zone 1000h, little-endian
                               uint8_t(year),
                               uint8_t(year >> 8),
                               time.month,
                               time.day,
                               time.hour,
                               time.minute,
                               time.second,
                               time.centiseconds,
                               time.hundredsOfMicroseconds,
                               time.microseconds};
    writer.Bytes(bytes);
}

} // namespace quillmere::image
