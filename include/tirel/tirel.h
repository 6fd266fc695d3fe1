#pragma once

// Everything a game uses of the Tirel SDK: the manager and its pages, the login record, the
// notifications, the payment facade with its results and authorisation, the build settings,
// and the platform a host installs (its services, the run loops, windows and controllers).
// What a platform implementer needs is <tirel/platform.h>; the test helpers are
// <tirel/testing.h>; the backends of this machine (<tirel/platform/linux/…>, webkit/, gtk/) are
// included by name where a host uses them.

#include <tirel/export.h>
#include <tirel/version.h>

#include <tirel/platform/Platform.h>
#include <tirel/platform/PlatformFactory.h>
#include <tirel/platform/foundation/Bundle.h>
#include <tirel/platform/foundation/Error.h>
#include <tirel/platform/foundation/Keychain.h>
#include <tirel/platform/foundation/Log.h>
#include <tirel/platform/foundation/NotificationCenter.h>
#include <tirel/platform/foundation/RunLoop.h>
#include <tirel/platform/foundation/StallMonitor.h>
#include <tirel/platform/foundation/ThreadRunLoop.h>
#include <tirel/platform/foundation/ThreadWorkQueue.h>
#include <tirel/platform/foundation/UserDefaults.h>
#include <tirel/platform/foundation/Value.h>
#include <tirel/platform/foundation/WorkQueue.h>
#include <tirel/platform/net/HttpClient.h>
#include <tirel/platform/net/NetworkInterfaces.h>
#include <tirel/platform/net/Reachability.h>
#include <tirel/platform/net/ReachabilityMonitor.h>
#include <tirel/platform/uikit/AlertView.h>
#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/Device.h>
#include <tirel/platform/uikit/Pasteboard.h>
#include <tirel/platform/uikit/Screen.h>
#include <tirel/platform/uikit/View.h>
#include <tirel/platform/uikit/ViewController.h>
#include <tirel/platform/uikit/WebView.h>
#include <tirel/platform/uikit/Window.h>

#include <tirel/sdk/class/TirelLoginInfo.h>
#include <tirel/sdk/class/TirelNotifications.h>
#include <tirel/sdk/class/TirelSDKMgr.h>
#include <tirel/sdk/class/TirelViewController.h>
#include <tirel/sdk/pay/BizContext.h>
#include <tirel/sdk/pay/PayResult.h>
#include <tirel/sdk/pay/OrderTicket.h>
#include <tirel/sdk/pay/PaymentResult.h>
#include <tirel/sdk/pay/ZobAuthInfo.h>
#include <tirel/sdk/pay/ZobrelSDK.h>
#include <tirel/sdk/settings.h>
