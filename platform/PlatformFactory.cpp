#include <tirel/platform/PlatformFactory.h>

#include <string>
#include <vector>

#include <tirel/testing/MemoryPlatform.h>
#include <tirel/platform/foundation/Log.h>
#include <tirel/testing/ManualRunLoop.h>
#include <tirel/platform/foundation/NotificationCenter.h>
#include <tirel/platform/foundation/ThreadWorkQueue.h>
#include <tirel/platform/net/ReachabilityMonitor.h>
#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/Device.h>
#include <tirel/platform/uikit/Pasteboard.h>

#include <tirel/testing/NullHttpClient.h>

#include "platform/foundation/FileBundle.h"
#include <tirel/platform/headless/HeadlessWebView.h>
#include "platform/net/LoggingHttpClient.h"
#include <tirel/platform/uikit/Renderer.h>
#include "platform/linux/LinuxNetworkInterfaces.h"
#include "platform/linux/LinuxReachability.h"

// The backends this build was configured with (TIREL_HTTP, TIREL_STORE).
#if TIREL_HTTP_CURL
#include "platform/curl/CurlHttpClient.h"
#endif
#if TIREL_STORE_SQLITE
#include "platform/sqlite/OwnerOnlyFiles.h"
#include "platform/sqlite/SqliteKeychain.h"
#include "platform/sqlite/SqliteUserDefaults.h"
#else
#include "platform/foundation/MemoryKeychain.h"
#include "platform/foundation/MemoryUserDefaults.h"
#endif

namespace tirel::platform {

namespace {

// The platform's own web view: on its run loop, through its HTTP client.
std::shared_ptr<WebView> makeHeadlessWebView(const Platform& platform) { return HeadlessWebView::create(platform); }

// The chosen transport, its requests written to the log.
std::shared_ptr<HttpClient> makeHttpClient(RunLoop& runLoop, const std::shared_ptr<Log>& log) {
#if TIREL_HTTP_CURL
    return std::make_shared<LoggingHttpClient>(std::make_shared<CurlHttpClient>(runLoop), log);
#else
    return std::make_shared<LoggingHttpClient>(std::make_shared<NullHttpClient>(runLoop), log);
#endif
}

// The chosen stores in `dataDir`, with what keeps them from being kept there.
void makeStores(Platform::Services& s, const std::filesystem::path& dataDir, std::vector<std::string>& problems) {
#if TIREL_STORE_SQLITE
    if (auto problem = OwnerOnlyFiles::ensureFolder(dataDir)) {
        problems.push_back("data folder: " + *problem);
        s.log->warning(problems.back() + "; the stores keep their values in memory only");
    }
    // Written behind, by the stores' own threads: the run loop never waits on a disk sync.
    auto userDefaults =
        std::make_shared<SqliteUserDefaults>(dataDir / "defaults.sqlite", s.log, SqliteUserDefaults::Writes::behind);
    auto keychain = std::make_shared<SqliteKeychain>(dataDir / "keychain.sqlite", s.log, SqliteKeychain::Writes::behind);
    // The stores have logged why; the caller gets it in one text.
    if (!userDefaults->isPersistent()) problems.push_back("the user defaults cannot be kept in " + dataDir.string());
    if (!keychain->isOpen()) problems.push_back("the keychain cannot be kept in " + dataDir.string());
    s.userDefaults = std::move(userDefaults);
    s.keychain = std::move(keychain);
#else
    problems.push_back("this build keeps the stores in memory only, not in " + dataDir.string());
    s.log->warning(problems.back());
    s.userDefaults = std::make_shared<MemoryUserDefaults>();
    s.keychain = std::make_shared<MemoryKeychain>();
#endif
}

}  // namespace

Platform::Services PlatformFactory::inMemory(std::shared_ptr<ManualRunLoop> runLoop) {
    if (!runLoop) runLoop = std::make_shared<ManualRunLoop>();
    auto s = MemoryPlatform::services(runLoop);
    s.httpClient = makeHttpClient(*runLoop, s.log);
    s.makeWebView = makeHeadlessWebView;
    return s;
}

Platform::Services PlatformFactory::hostDefaults(const std::filesystem::path& dataDir,
                                                 const std::filesystem::path& bundleDir,
                                                 std::shared_ptr<RunLoop> runLoop, std::string* storeProblem) {
    Platform::Services s;
    s.runLoop = runLoop;
    s.log = std::make_shared<Log>();
    std::vector<std::string> problems;
    makeStores(s, dataDir, problems);
    if (storeProblem) {
        storeProblem->clear();
        for (const auto& problem : problems) *storeProblem += (storeProblem->empty() ? "" : "; ") + problem;
    }
    s.bundle = std::make_shared<FileBundle>(bundleDir, s.log);
    s.device = std::make_shared<Device>(Device::hostDefaults());
    s.reachability = std::make_shared<ReachabilityMonitor>(std::make_shared<LinuxReachability>());
    s.networkInterfaces = std::make_shared<LinuxNetworkInterfaces>();
    s.notificationCenter = std::make_shared<NotificationCenter>();
    s.application = std::make_shared<Application>(*runLoop, *s.notificationCenter, s.log);
    s.httpClient = makeHttpClient(*runLoop, s.log);
    s.pasteboard = std::make_shared<Pasteboard>();
    s.workQueue = std::make_shared<ThreadWorkQueue>(*runLoop);
    // Off the run loop from the start, at the worker's priority (the run loop's): the first
    // picture of the screen (the wallet hand-off's) needs the fonts, and would otherwise load
    // them on the run loop, or wait for a preparation that a busy machine holds back.
    s.workQueue->dispatch([] { Renderer::prepareFonts(); }, nullptr);
    s.makeWebView = makeHeadlessWebView;
    return s;
}

}  // namespace tirel::platform
