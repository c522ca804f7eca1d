#pragma once
// ECMA-167 1/7.3 timestamp: 12 bytes, recorded as Coordinated Universal Time.

#include "common/FieldWriter.h"

#include <chrono>
#include <cstdint>

namespace quillmere::image {

struct UdfTimestamp
{
    int16_t year = 1980;
    uint8_t month = 1;
    uint8_t day = 1;
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;
    uint8_t centiseconds = 0;
    uint8_t hundredsOfMicroseconds = 0;
    uint8_t microseconds = 0;
};

UdfTimestamp UdfTimestampFromUtc(std::chrono::system_clock::time_point time);

// Type 1 (local time) with offset 0: type-and-timezone 1000h, then the fields down to the
// microsecond.
void WriteUdfTimestamp(FieldWriter& writer, const UdfTimestamp& time);

} // namespace quillmere::image
