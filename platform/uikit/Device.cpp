/*
 * Fills a Device from its host: the machine name from uname(), the locale from LANG and a new
 * random UUID as the advertising identifier. What the host does not tell keeps the value a new
 * Device starts with.
 */
#include <tirel/platform/uikit/Device.h>

#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>
#include <random>

namespace tirel::platform {

Device Device::hostDefaults() {
    Device device;
    struct utsname names {};
    if (uname(&names) == 0) device.setMachineIdentifier(names.machine);
    if (const char* lang = std::getenv("LANG"); lang && *lang) {
        std::string locale(lang);
        // "en_US.UTF-8" becomes "en_US". The cut comes before the comparison, so "C.UTF-8" is
        // passed over just like "C".
        locale = locale.substr(0, locale.find('.'));
        if (!locale.empty() && locale != "C" && locale != "POSIX") device.setLocaleIdentifier(locale);
    }
    device.setAdvertisingIdentifier(newUuid());
    return device;
}

float Device::systemVersionValue() const {
    // Like the platform's floatValue: leading number, else 0.
    return std::strtof(systemVersion_.c_str(), nullptr);
}

std::string Device::newUuid() {
    std::random_device source;
    std::uniform_int_distribution<int> nibble(0, 15);
    int digits[32];
    for (int& d : digits) d = nibble(source);
    digits[12] = 4;                       // version 4
    // Keeps the two low bits under a fixed 10, so the digit is 8, 9, A or B.
    digits[16] = 8 + (digits[16] & 3);    // RFC 4122 variant
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (int i = 0; i < 32; ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20) out.push_back('-');
        out.push_back(hex[digits[i]]);
    }
    return out;
}

}  // namespace tirel::platform
