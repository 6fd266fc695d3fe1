#pragma once

#include <tirel/export.h>

namespace tirel {

// Names of the notifications the SDK posts to the game through the platform's default
// notification centre, on the run-loop thread, synchronously. The object is always a text:
// the empty text for the login notification (the login values are in TirelLoginInfo), the
// command's value for the others, as the page wrote it (percent-escaped); the notification's
// unescapedText holds it decoded ("支付成功"). The game observes the names it cares about.
extern TIREL_EXPORT const char* const tirelLoginNotification;   // "TirelLogin": a page's login command or an automatic login
extern TIREL_EXPORT const char* const tirelPaytNotification;    // "TirelPay": the pay page's pay command
extern TIREL_EXPORT const char* const tirelCenterNotification;  // "TirelCenter": the user centre's center command
extern TIREL_EXPORT const char* const tirelShareNotification;   // "TirelShare": the share page's share command
extern TIREL_EXPORT const char* const tirelErrorNotification;   // "TirelError": an error command, also from the failure page
extern TIREL_EXPORT const char* const tirelExitNotification;    // "TirelExit": a page's exit command

}  // namespace tirel
