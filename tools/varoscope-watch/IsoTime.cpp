/*
 * Formats an absolute time as local ISO 8601: it rounds to whole milliseconds since 1970, splits
 * them into seconds and a non-negative fraction, and lets localtime_r break the seconds down and
 * supply the zone's offset.
 */
#include "IsoTime.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace qv::tools {

std::string IsoTimeText(const fen::AbsTime& time)
{
    std::int64_t milliseconds = 0;
    if (time.IsEarliest() || fen::AbsTimeToCount(time, -fen::kUnixEpochOffset, fen::TimeUnit::Milliseconds,
                                                 fen::Rounding::NearestEven, milliseconds) != fen::kTimeOk)
        return {};
    // Floor division: a time before 1970 still has 0 to 999 milliseconds.
    std::int64_t seconds = milliseconds / 1000;
    // For -1 ms: seconds 0 and fraction -1, corrected below to fraction 999 and seconds -1, i.e.
    // 23:59:59.999 UTC of the day before.
    std::int64_t fraction = milliseconds % 1000;
    if (fraction < 0) {
        fraction += 1000;
        --seconds;
    }
    const std::time_t whole = static_cast<std::time_t>(seconds);
    std::tm parts{};
    // The year bounds keep the %04d field at four digits, years 0 to 9999.
    if (::localtime_r(&whole, &parts) == nullptr || parts.tm_year < -1900 || parts.tm_year > 9999 - 1900)
        return {};
    const long offset = parts.tm_gmtoff;
    // Zones lie within a day of UTC.
    const int offsetMinutes = static_cast<int>(std::min(std::labs(offset) / 60, 24L * 60));
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  static_cast<int>(fraction), offset < 0 ? '-' : '+', offsetMinutes / 60, offsetMinutes % 60);
    return text;
}

} // namespace qv::tools
