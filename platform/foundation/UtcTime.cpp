/*
 * Splits a clock reading into UTC calendar fields and leftover milliseconds.
 */
#include "platform/foundation/UtcTime.h"

#include <ctime>

namespace tirel::platform {

UtcTime UtcTime::of(std::chrono::system_clock::time_point time) {
    const auto since = time.time_since_epoch();
    // floor, not a cast: 1 ms before 1970 gives second -1 plus 999 ms, so the remainder stays
    // within 0 to 999.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(since);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since - seconds).count();
    const std::time_t whole = static_cast<std::time_t>(seconds.count());
    std::tm utc{};
    gmtime_r(&whole, &utc);
    return {utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis)};
}

}  // namespace tirel::platform
