#pragma once

// What a platform implementer needs: the Platform object with the interfaces of every service it
// carries (run loop, work queue, stores, notification centre, bundle, log, HTTP client, device,
// application, pasteboard, web view, reachability, network interfaces), the values they pass
// and the lifetime guard for late callbacks. All of it lives under <tirel/platform/…>; a game
// needs only the part <tirel/tirel.h> includes, and a backend of this machine sits in a folder
// of its own there (<tirel/platform/linux/…>, <tirel/platform/webkit/…>, <tirel/platform/gtk/…>).

#include <tirel/platform/Platform.h>
#include <tirel/platform/PlatformBinding.h>
#include <tirel/platform/foundation/Bundle.h>
#include <tirel/platform/foundation/Error.h>
#include <tirel/platform/foundation/Keychain.h>
#include <tirel/platform/foundation/Lifetime.h>
#include <tirel/platform/foundation/Log.h>
#include <tirel/platform/foundation/NotificationCenter.h>
#include <tirel/platform/foundation/RunLoop.h>
#include <tirel/platform/foundation/TaskQueue.h>
#include <tirel/platform/foundation/UserDefaults.h>
#include <tirel/platform/foundation/Value.h>
#include <tirel/platform/foundation/WorkQueue.h>
#include <tirel/platform/net/HttpClient.h>
#include <tirel/platform/net/NetworkInterfaces.h>
#include <tirel/platform/net/Reachability.h>
#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/Device.h>
#include <tirel/platform/uikit/Pasteboard.h>
#include <tirel/platform/uikit/Screen.h>
#include <tirel/platform/uikit/UrlRequest.h>
#include <tirel/platform/uikit/WebView.h>
