/*
 * Defines six notification names as constant texts behind constant pointers, so neither can be
 * changed at run time.
 */
#include <tirel/sdk/class/TirelNotifications.h>

namespace tirel {

const char* const tirelLoginNotification = "TirelLogin";
const char* const tirelPaytNotification = "TirelPay";
const char* const tirelCenterNotification = "TirelCenter";
const char* const tirelShareNotification = "TirelShare";
const char* const tirelErrorNotification = "TirelError";
const char* const tirelExitNotification = "TirelExit";

}  // namespace tirel
