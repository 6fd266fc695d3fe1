// The demo's window played by hand: pointer and keys injected through the X display while the
// demo waits for the person, as a person at the window plays. The wallet download offer is
// chosen before any login, so the login page comes first (the person types guest / guest);
// the gateway's alert is answered by a click where the display shows its button; then a
// payment through the wallet; F2 turns the game to landscape. Closing the window with Ctrl+Q
// ends the play, and both flows count as played: judged, passed, in the summary, and the game
// credited the payment.
#include <gtest/gtest.h>

#include <glib.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tirel/sdk/class/TirelViewController.h>
#include "demo/DemoGame.h"
#include "demo/GameScreen.h"
#include "demo/SdkScreen.h"
#include "demo/Timeline.h"
#include "demo/TimelineReport.h"
#include "demo/WindowDemo.h"
#include <tirel/platform/Platform.h>
#include <tirel/platform/gtk/DesktopWindow.h>
#include "platform/gtk/ScreenGeometry.h"
#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/Button.h>
#include <tirel/platform/uikit/Label.h>
#include <tirel/platform/uikit/WebView.h>
#include <tirel/platform/webkit/WebKitWebView.h>
#include "tests/gtk/DisplayInput.h"
#include "tests/support/TempFolder.h"
#include <tirel/sdk/settings.h>

namespace {

using namespace tirel;
using namespace tirel::demo;
using namespace tirel::platform;
using tirel::testing::DisplayInput;

// One thing the hand does once the window shows what it waits for.
struct Step {
    std::string waitsFor;
    std::function<bool()> ready;
    std::function<void()> act;
};

class HandPlayed : public ::testing::Test {
protected:
    tirel::testing::TempFolder folder{"tirel-hand-play"};
    Timeline timeline;
    std::unique_ptr<DemoGame> game;
    std::unique_ptr<WindowDemo> demo;

    void SetUp() override {
        std::string why;
        if (!DesktopWindow::openDisplay(why)) GTEST_SKIP() << why << "; run the test under xvfb-run -a";
        if (!DisplayInput::available(why)) GTEST_SKIP() << why;
        if (!WebKitWebView::available(&why)) GTEST_SKIP() << "the web engine needs a display: " << why;
        ASSERT_FALSE(folder.path().empty());
        game = std::make_unique<DemoGame>(timeline, folder.path() / "data",
                                          std::filesystem::path(TIREL_SOURCE_DIR) / "demo/bundle", true);
        ASSERT_EQ(game->start(), std::nullopt);
        demo = std::make_unique<WindowDemo>(*game, [](const std::string&) {}, nullptr);
        ASSERT_EQ(demo->start(), std::nullopt);
    }

    void TearDown() override {
        demo.reset();
        game.reset();
    }

    DesktopWindow& window() { return *demo->window(); }

    std::shared_ptr<Button> button(const std::string& title) {
        for (const auto& made : game->screen().buttons())
            for (const auto& part : made->subviews())
                if (auto label = std::dynamic_pointer_cast<Label>(part); label && label->text() == title) return made;
        return nullptr;
    }

    void tap(const View& view) {
        const Rect frame = ScreenGeometry::screenFrame(view);
        DisplayInput::clickAt(window(), {frame.midX(), frame.midY()});
    }

    // The SDK page `file` once it shows `element` at its width and a click at the element
    // reaches the page (its widget on the stage, nothing over it).
    std::shared_ptr<WebView> page(const std::string& file, const std::string& element) {
        const auto controller = SdkScreen::openPage(*game->rootController());
        const auto webView = controller ? SdkScreen::webViewOf(*controller) : nullptr;
        const auto request = webView ? webView->request() : std::nullopt;
        if (!webView || webView->isHidden() || webView->isLoading() || !request || SdkScreen::fileOf(request->url) != file)
            return nullptr;
        const auto centre = elementCentre(*webView, element);
        if (!centre) return nullptr;
        const auto hit = window().touches().viewAt(*centre);
        // GTK has given the widget its box and mapped it, so that a click there reaches it.
        bool placed = false;
        for (const auto& entry : window().placedWebViews()) {
            GtkAllocation box;
            gtk_widget_get_allocation(entry.widget, &box);
            placed = placed || (entry.webView.lock() == webView && entry.shown && gtk_widget_get_mapped(entry.widget) &&
                                box.x == std::lround(entry.frame.x()) && box.y == std::lround(entry.frame.y()) &&
                                box.width == std::lround(entry.frame.width()));
        }
        return placed && hit && (hit == webView || hit->isDescendantOf(webView.get())) ? webView : nullptr;
    }

    // The middle of a shown element of the page, in stage points.
    std::optional<Point> elementCentre(WebView& webView, const std::string& id) {
        const std::string answer = webView.evaluateJavaScript(
            "(function(){var e=document.getElementById('" + id + "');if(!e||document.readyState!=='complete')return '';"
            "var r=e.getBoundingClientRect();if(r.width<100&&e.type!=='checkbox')return '';"
            "return (r.left+r.width/2)+','+(r.top+r.height/2);})()");
        const size_t comma = answer.find(',');
        if (comma == std::string::npos) return std::nullopt;
        const Rect frame = ScreenGeometry::screenFrame(webView);
        return Point{frame.x() + std::stod(answer.substr(0, comma)), frame.y() + std::stod(answer.substr(comma + 1))};
    }

    void click(const std::string& file, const std::string& id) {
        if (const auto webView = page(file, id))
            if (const auto centre = elementCentre(*webView, id)) DisplayInput::clickAt(window(), *centre);
    }

    bool fieldHolds(const std::string& id, const std::string& text) {
        const auto webView = page("login.html", "main");
        return webView && webView->evaluateJavaScript("document.getElementById('" + id + "').value") == text;
    }
    bool focused(const std::string& id) {
        const auto webView = page("login.html", "main");
        return webView && webView->evaluateJavaScript("document.activeElement.id") == id;
    }

    bool logSays(const std::string& start) {
        for (const auto& line : window().logLines())
            if (line.rfind(start, 0) == 0) return true;
        return false;
    }

    // The alert's button with `index` once the display shows it (its grey beside its title).
    std::shared_ptr<View> seenAlertButton(long index) {
        if (currentApplication().alerts().empty()) return nullptr;
        const auto layer = window().screenLayers().back();
        if (layer->subviews().empty()) return nullptr;
        for (const auto& part : layer->subviews().front()->subviews()) {
            if (!dynamic_cast<Button*>(part.get()) || part->tag() != index) continue;
            const Rect frame = ScreenGeometry::screenFrame(*part);
            const auto picture = window().picture();
            const auto grey = picture ? picture->pixelAt(static_cast<int>(frame.x() + 6), static_cast<int>(frame.midY()))
                                      : std::nullopt;
            return grey && std::fabs(grey->green - 0xe8 / 255.0) < 0.02 ? part : nullptr;
        }
        return nullptr;
    }

    static Application& currentApplication() { return Platform::current()->application(); }

    // Plays `steps` while the demo waits for the person: each step acts once its moment has
    // come; a moment that never comes fails the test and closes the window.
    std::vector<FlowOutcome> playByHand(std::vector<Step> steps) {
        struct Hand {
            HandPlayed* test;
            std::vector<Step> steps;
            size_t next = 0;
            gint64 since = g_get_monotonic_time();
        } hand{this, std::move(steps)};
        constexpr gint64 kStepLimit = 30 * G_USEC_PER_SEC;
        const guint source = g_timeout_add(
            30,
            [](gpointer data) -> gboolean {
                auto* hand = static_cast<Hand*>(data);
                if (hand->next == hand->steps.size()) return G_SOURCE_CONTINUE;
                const Step& step = hand->steps[hand->next];
                if (step.ready()) {
                    step.act();
                    ++hand->next;
                    hand->since = g_get_monotonic_time();
                } else if (g_get_monotonic_time() - hand->since > kStepLimit) {
                    ADD_FAILURE() << "the window never showed " << step.waitsFor << "; its log: "
                                  << hand->test->window().logText();
                    hand->next = hand->steps.size();
                    DisplayInput::controlKey(hand->test->window(), "q");
                }
                return G_SOURCE_CONTINUE;
            },
            &hand);
        auto outcomes = demo->playByHand();
        g_source_remove(source);
        EXPECT_EQ(hand.next, hand.steps.size()) << "the play ended before the hand was done";
        return outcomes;
    }
};

TEST_F(HandPlayed, TheDownloadAlertIsAnsweredWhereItIsSeenAndAPaymentCountsInTheSummary) {
    const auto shown = [&] { return window().displayPoint({0, 0}).has_value(); };
    std::vector<Step> steps = {
        {"the game's buttons", [&] { return shown() && button("Wallet download"); }, [&] { tap(*button("Wallet download")); }},
        // No player yet: the login page comes first.
        {"the login page", [&] { return page("login.html", "username") != nullptr; }, [&] { click("login.html", "username"); }},
        {"the user name field focused", [&] { return focused("username"); }, [&] { DisplayInput::type(window(), "guest"); }},
        {"the user name typed", [&] { return fieldHolds("username", "guest"); }, [&] { click("login.html", "password"); }},
        {"the password field focused", [&] { return focused("password"); }, [&] { DisplayInput::type(window(), "guest"); }},
        {"the password typed", [&] { return fieldHolds("password", "guest"); }, [&] { DisplayInput::key(window(), "Return"); }},
        {"the pay page after the login", [&] { return page("pay.html", "service") != nullptr; }, [&] { click("pay.html", "service"); }},
        {"the alert's 下载 button over the pay page", [&] { return seenAlertButton(1) != nullptr; },
         [&] { tap(*seenAlertButton(1)); }},
        {"the pay page's result", [&] { return page("pay.html", "done") != nullptr; }, [&] { click("pay.html", "done"); }},
        {"the download flow's outcome", [&] { return logSays("download: ") && button("Pay: wallet"); },
         [&] { tap(*button("Pay: wallet")); }},
        {"the pay page", [&] { return page("pay.html", "service") != nullptr; }, [&] { click("pay.html", "service"); }},
        {"the wallet's result in the page", [&] { return page("pay.html", "done") != nullptr; }, [&] { click("pay.html", "done"); }},
        {"the payment's outcome", [&] { return logSays("pay-wallet: "); }, [&] { DisplayInput::key(window(), "F2"); }},
        // Turned, the game's screen is laid out anew on the wide screen.
        {"the game in landscape", [&] { return window().stageSize() == Size{568, 320}; },
         [&] {
             for (const auto& made : game->screen().buttons())
                 EXPECT_TRUE(ScreenGeometry::screenFrame(*made).y() + made->frame().height() <= 320 - 30)
                     << "a button below the screen's last row";
             DisplayInput::controlKey(window(), "q");
         }},
    };
    const auto outcomes = playByHand(std::move(steps));

    ASSERT_EQ(outcomes.size(), 2u) << TimelineReport::summary(outcomes, 0);
    EXPECT_EQ(outcomes[0].name, "download");
    EXPECT_EQ(outcomes[1].name, "pay-wallet");
    for (const auto& outcome : outcomes) EXPECT_TRUE(outcome.passed()) << TimelineReport::flowResult(outcome);
    EXPECT_NE(TimelineReport::summary(outcomes, 1).find("2 of 2 flows passed"), std::string::npos);
    const auto& opened = currentApplication().openedURLs();
    EXPECT_NE(std::find(opened.begin(), opened.end(), Settings::shared().walletStorePage), opened.end())
        << "下载 opens the download address";
    EXPECT_EQ(game->coins(), 60) << "the game credits the payment";
    EXPECT_TRUE(logSays("the game received TirelPay: 支付成功")) << "the log shows what the game received, unescaped";
    EXPECT_EQ(game->screen().coinsLabel()->text(), "60 coins");
    EXPECT_EQ(game->screen().playerLabel()->text(), std::string("player ") + DemoGame::kOpenId);
}

}  // namespace
