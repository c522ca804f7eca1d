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
    writer.U16Le(0x1000);
    writer.U16Le(uint16_t(time.year));
    writer.U8(time.month).U8(time.day).U8(time.hour).U8(time.minute).U8(time.second);
    writer.U8(time.centiseconds).U8(time.hundredsOfMicroseconds).U8(time.microseconds);
}

} // namespace quillmere::image
