/*
 * Joins configuration texts and signed lists into the addresses of pages, login and event reports;
 * only the login address is escaped here, the others are plain concatenation.
 */
#include "sdk/class/OperatorEndpoints.h"

#include <tirel/platform/foundation/Percent.h>

namespace tirel {

std::string OperatorEndpoints::pageAddress(std::string_view cdnBase, std::string_view styleName, std::string_view page,
                                           std::string_view cdnVersion) {
    std::string address(cdnBase);
    // The "?" is written even for an empty version, so the address then ends in it.
    address.append("/static/").append(styleName).append("/").append(page).append("?").append(cdnVersion);
    return address;
}

std::string OperatorEndpoints::pageWithParams(std::string_view pageAddress, std::string_view signedList) {
    std::string address(pageAddress);
    address.append("#").append(signedList);
    return address;
}

std::string OperatorEndpoints::autoLoginAddress(std::string_view serverBase, std::string_view signedList) {
    std::string address(serverBase);
    address.append("/sdk/login/json?").append(signedList);
    // Escapes values a second time: one already escaped to "%7C" leaves as "%257C".
    return platform::Percent::escapeSignedList(address);
}

std::string OperatorEndpoints::eventLogAddress(std::string_view serverBase, std::string_view signedList) {
    std::string address(serverBase);
    address.append("/service/log?").append(signedList);
    return address;
}

}  // namespace tirel
