#pragma once

#include <chrono>

namespace tirel::platform {

// A moment of the system clock as UTC calendar fields down to the millisecond, for the time
// stamps of log lines and file names. A value; any thread.
struct UtcTime {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, millisecond = 0;

    static UtcTime of(std::chrono::system_clock::time_point time);
};

}  // namespace tirel::platform
