// The payment SDK's native overlay: the loading box and its mask on the first window, the
// self-rotating views, the window and top-controller helpers, the screenshot and the bundle
// pictures.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "sdk/cashier_ui/QZAutoRotateImageView.h"
#include "sdk/cashier_ui/UIImageQZEX.h"
#include "sdk/cashier_ui/UIViewControllerQZEX.h"
#include "sdk/cashier_ui/UIViewQZEX.h"
#include "sdk/cashier_ui/ZobAutoRotateView.h"
#include "sdk/cashier_ui/ZobLoadView.h"
#include "platform/foundation/FileBundle.h"
#include "platform/foundation/MemoryBundle.h"
#include <tirel/platform/foundation/NotificationCenter.h>
#include <tirel/platform/Platform.h>
#include <tirel/platform/uikit/ActivityIndicatorView.h>
#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/Device.h>
#include <tirel/platform/uikit/Label.h>
#include <tirel/platform/uikit/NavigationController.h>
#include <tirel/platform/uikit/Screen.h>
#include "platform/uikit/TabBarController.h"
#include <tirel/platform/uikit/ViewController.h>
#include <tirel/platform/uikit/Window.h>
#include "tests/support/TestPlatform.h"

namespace {

using namespace tirel;
using namespace tirel::platform;
using tirel::testing::currentPlatform;

// Each test arranges state on the shared test platform (system version, orientation, windows,
// bundle), calls the SDK's helpers or lets a notification or layout pass reach a view, then checks
// the resulting views, controllers or pixels. Windows count in the order in which showWindow()
// puts them up: the overlay and the controller lookup use the first, while the screenshot draws
// them back to front. The tests expect to start with no window shown. Orientation changes go
// through the application, which posts only when the value really changes, so the order of the
// setup calls matters.
constexpr double kPi = std::numbers::pi;

Application& app() { return currentPlatform().application(); }

void setSystemVersion(const std::string& version) { currentPlatform().device().setSystemVersion(version); }

// Each call adds one more window and makes it key. The default frame puts the window's centre at
// (160, 284), the point that the box and the recentred views are compared with.
std::shared_ptr<Window> showWindow(Rect frame = Rect(0, 0, 320, 568)) {
    auto window = Window::create(frame);
    window->makeKeyAndVisible();
    return window;
}

// Posts the notification without changing the orientation, for the case where the wanted
// orientation is already set and setting it again would post nothing.
void postOrientationChange() {
    currentPlatform().notificationCenter().post(Application::kDidChangeStatusBarOrientationNotification);
}

// The box and mask are the window's last two subviews while the box is up.
struct Overlay {
    std::shared_ptr<View> mask;
    std::shared_ptr<ZobLoadView> box;
};

// Finds the overlay by position: the last subview must be a ZobLoadView, and whatever lies
// directly below it is taken as the mask, unchecked. A result therefore also proves that the box
// is on top, but tests that care about the mask must compare it themselves.
std::optional<Overlay> overlayOn(const Window& window) {
    const auto& subviews = window.subviews();
    // The size is unsigned, so with fewer than two subviews the index size() - 2 below would wrap
    // around.
    if (subviews.size() < 2) return std::nullopt;
    auto box = std::dynamic_pointer_cast<ZobLoadView>(subviews.back());
    if (!box) return std::nullopt;
    return Overlay{subviews[subviews.size() - 2], box};
}

TEST(LoadingBox, HasTheBoxLooksAndBuildsItsContentOnce) {
    auto window = showWindow();
    UIViewQZEX::showLoading(tirel::testing::currentPlatform());
    auto overlay = overlayOn(*window);
    ASSERT_TRUE(overlay);
    const auto& box = overlay->box;
    EXPECT_EQ(box->bounds(), Rect(0, 0, 93, 34));
    // Half of 320 by 568: the box is centred on the window.
    EXPECT_EQ(box->center(), (Point{160, 284}));
    EXPECT_EQ(box->backgroundColor(), Color::black());
    EXPECT_DOUBLE_EQ(box->alpha(), 0.8);
    EXPECT_DOUBLE_EQ(box->cornerRadius(), 4);
    EXPECT_TRUE(box->clipsToBounds());
    EXPECT_TRUE(box->enableAutoRotate());

    // Layout passes, as every display does, must not stack up more content.
    for (int pass = 0; pass < 3; ++pass) {
        // Marking the box each time gives every pass real work; a layout that was already up to
        // date could be skipped and would prove nothing.
        box->setNeedsLayout();
        window->layoutIfNeeded();
    }
    // Fatal on a wrong count, because the next lines index both subviews.
    ASSERT_EQ(box->subviews().size(), 2u);
    auto spinner = std::dynamic_pointer_cast<ActivityIndicatorView>(box->subviews()[0]);
    auto label = std::dynamic_pointer_cast<Label>(box->subviews()[1]);
    ASSERT_TRUE(spinner);
    ASSERT_TRUE(label);
    EXPECT_EQ(spinner->style(), ActivityIndicatorView::Style::white);
    // Halfway down the box, whose height is 34.
    EXPECT_EQ(spinner->center(), (Point{20, 17}));
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_FALSE(spinner->isHidden());
    // Ends at x = 90 and y = 30, inside the 93 by 34 box, which clips what sticks out.
    EXPECT_EQ(label->frame(), Rect(35, 5, 55, 25));
    EXPECT_EQ(label->text(), "加载中");
    EXPECT_EQ(label->textColor(), Color::white());
    EXPECT_EQ(label->backgroundColor(), Color::clear());
    EXPECT_EQ(label->textAlignment(), Label::Alignment::left);
    EXPECT_DOUBLE_EQ(label->fontSize(), 16);

    // The mask covers the window as it was and lets nothing through to the game.
    EXPECT_EQ(overlay->mask->frame(), window->bounds());
    EXPECT_EQ(overlay->mask->backgroundColor(), Color::clear());
    EXPECT_TRUE(overlay->mask->isUserInteractionEnabled());
}

TEST(LoadingBox, ShowAndDismissMoveOneBoxAndMaskPerWindow) {
    auto window = showWindow();
    auto game = View::create(window->bounds());
    window->addSubview(game);

    UIViewQZEX::showLoading(tirel::testing::currentPlatform());
    const auto first = overlayOn(*window);
    ASSERT_TRUE(first);
    // The game's view, the mask and the box.
    EXPECT_EQ(window->subviews().size(), 3u);
    UIViewQZEX::showLoading(tirel::testing::currentPlatform());  // already up: nothing changes
    EXPECT_EQ(window->subviews().size(), 3u);
    EXPECT_TRUE(UIViewQZEX::isLoadingShown(tirel::testing::currentPlatform()));

    // Calls are not counted: one dismiss takes the box down after two shows.
    UIViewQZEX::dismissLoading(tirel::testing::currentPlatform());
    EXPECT_FALSE(UIViewQZEX::isLoadingShown(tirel::testing::currentPlatform()));
    // Only the game's view is left, so the mask went together with the box.
    EXPECT_EQ(window->subviews().size(), 1u);
    EXPECT_FALSE(first->box->superview());
    EXPECT_FALSE(first->mask->superview());
    UIViewQZEX::dismissLoading(tirel::testing::currentPlatform());  // down already: nothing happens
    EXPECT_EQ(window->subviews().size(), 1u);

    // The game adds a view meanwhile; the next show reuses both objects, on top of it.
    window->addSubview(View::create());
    UIViewQZEX::showLoading(tirel::testing::currentPlatform());
    const auto again = overlayOn(*window);
    ASSERT_TRUE(again);
    // These compare object identity. The first overlay still holds both objects, so a newly made
    // box could not pass by landing at the same address.
    EXPECT_EQ(again->box, first->box);
    EXPECT_EQ(again->mask, first->mask);
    // The game's view, the view added meanwhile, the mask and the box.
    EXPECT_EQ(window->subviews().size(), 4u);
}

TEST(LoadingBox, BoxTakenAwayByOtherMeansComesBackWithItsMaskOnTop) {
    auto window = showWindow();
    UIViewQZEX::showLoading(tirel::testing::currentPlatform());
    const auto overlay = overlayOn(*window);
    ASSERT_TRUE(overlay);
    // Only the box is taken away. The mask stays in the window, so the two are out of step when
    // the next show comes.
    overlay->box->removeFromSuperview();
    window->addSubview(View::create());  // now above the stale mask

    UIViewQZEX::showLoading(tirel::testing::currentPlatform());
    const auto again = overlayOn(*window);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->box, overlay->box);
    // If the stale mask stayed where it was, the order would be mask, added view, box, and
    // overlayOn() would return the added view here.
    EXPECT_EQ(again->mask, overlay->mask);
    // The added view, the mask and the box; the mask is moved up, not added a second time.
    EXPECT_EQ(window->subviews().size(), 3u);
}

TEST(LoadingBox, GoesOnTheFirstWindowAndDoesNothingWithoutOne) {
    // With no window up, both calls must return quietly and leave nothing marked as shown.
    UIViewQZEX::showLoading(tirel::testing::currentPlatform());
    UIViewQZEX::dismissLoading(tirel::testing::currentPlatform());
    EXPECT_FALSE(UIViewQZEX::isLoadingShown(tirel::testing::currentPlatform()));

    auto first = showWindow();
    auto second = showWindow();
    UIViewQZEX::showLoading(tirel::testing::currentPlatform());
    // The second window was made key last, yet the overlay goes on the one shown first.
    EXPECT_TRUE(overlayOn(*first));
    EXPECT_TRUE(second->subviews().empty());
    EXPECT_EQ(UIViewControllerQZEX::qzCurrentWindow(tirel::testing::currentPlatform()), first);
}

// Counts the hook so that tests see which orientation changes were applied.
class CountingRotateView : public ZobAutoRotateView {
public:
    using ZobAutoRotateView::ZobAutoRotateView;
    // Rises by one for each orientation change that the view applies through the hook; applying
    // the orientation in a layout pass leaves it alone.
    int changes = 0;
    void doAutoRotateChanged() override { ++changes; }
};

class CountingRotateImageView : public QZAutoRotateImageView {
public:
    using QZAutoRotateImageView::QZAutoRotateImageView;
    int changes = 0;
    void doAutoRotateChanged() override { ++changes; }
};

// Before system version 8 the orientation picks the view's transform and the centre stays put.
// From 8 on the transform stays and the view moves to the window's centre. The cases check both
// halves, through the notification and then through layout.
TEST(AutoRotateView, TurnsBeforeSystemEightAndRecentresFromEightOn) {
    // The transform and centre are those expected after the orientation change.
    struct Case {
        const char* version;
        int orientation;
        AffineTransform transform;
        Point center;
    };
    // The centre of the 20 by 20 frame that each view starts with.
    const Point start{10, 10};
    const Point windowCenter{160, 284};
    const std::vector<Case> cases = {
        {"7.1", 1, AffineTransform::identity(), start},
        {"7.1", 2, AffineTransform::rotation(kPi), start},
        {"7.1", 3, AffineTransform::rotation(kPi / 2), start},
        {"7.1", 4, AffineTransform::rotation(3 * kPi / 2), start},
        {"6.0", 0, AffineTransform::identity(), start},
        {"8.0", 3, AffineTransform::rotation(kPi / 4), windowCenter},  // keeps the earlier transform
        {"9.3.1", 2, AffineTransform::rotation(kPi / 4), windowCenter},
    };
    auto window = showWindow();
    for (const auto& c : cases) {
        setSystemVersion(c.version);
        // Set before the view exists, so that this change cannot reach it and be counted in its
        // changes.
        app().setStatusBarOrientation(1);
        auto view = std::make_shared<CountingRotateView>(Rect(0, 0, 20, 20));
        // An eighth turn, which no orientation produces, so a transform that was kept can be told
        // from one that was set.
        view->setTransform(AffineTransform::rotation(kPi / 4));
        app().setStatusBarOrientation(c.orientation);  // posts when it changes
        // Going from 1 to 1 is no change and posts nothing, so this case posts by hand. In the
        // others the line above has already posted, and a second post would make the count 2.
        if (c.orientation == 1) postOrientationChange();
        const std::string what = std::string(c.version) + " orientation " + std::to_string(c.orientation);
        EXPECT_EQ(view->transform(), c.transform) << what;
        EXPECT_EQ(view->center(), c.center) << what;
        EXPECT_EQ(view->changes, 1) << what;

        // A layout pass applies the orientation too, without the hook.
        view->setTransform(AffineTransform::scale(2, 2));
        view->setCenter(start);
        view->setNeedsLayout();
        view->layoutIfNeeded();
        // The expected centre tells the two behaviours apart: cases from version 8 on must be
        // recentred, the earlier ones must be turned again.
        if (c.center == windowCenter) {
            EXPECT_EQ(view->center(), windowCenter) << what;
        } else {
            EXPECT_EQ(view->transform(), c.transform) << what;
        }
        EXPECT_EQ(view->changes, 1) << what;
    }
}

TEST(AutoRotateView, IgnoresLayoutAndNotificationsWhileDisabled) {
    setSystemVersion("7.1");
    showWindow();
    auto view = std::make_shared<CountingRotateView>(Rect(0, 0, 20, 20));
    view->enableAutoRotate(false);
    // On 7.1 this would turn an enabled view by a quarter; here both the notification and the
    // layout pass below must leave it alone.
    app().setStatusBarOrientation(3);
    view->setNeedsLayout();
    view->layoutIfNeeded();
    EXPECT_TRUE(view->transform().isIdentity());
    EXPECT_EQ(view->changes, 0);

    // Turned on again, the next notification is honoured.
    view->enableAutoRotate(true);
    // Has to differ from the 3 set above, or no notification would go out.
    app().setStatusBarOrientation(4);
    // The same turn as the 3 * kPi / 2 expected for orientation 4 in the table above.
    EXPECT_EQ(view->transform(), AffineTransform::rotation(-kPi / 2));
    // One, not two: the change that came while the view was disabled is not made up for through
    // the hook.
    EXPECT_EQ(view->changes, 1);
}

TEST(AutoRotateView, StopsObservingWhenItGoes) {
    auto view = std::make_shared<CountingRotateView>(Rect(0, 0, 20, 20));
    auto image = std::make_shared<CountingRotateImageView>(Rect(0, 0, 20, 20));
    // The views were never added to a window, so these are the last references the test holds to
    // them.
    view.reset();
    image.reset();
    // Must not reach the destroyed views; a leftover registration shows as a use after free
    // in the sanitizer build.
    app().setStatusBarOrientation(3);
    EXPECT_EQ(app().statusBarOrientation(), 3);
}

TEST(AutoRotateImageView, TurnsOnEverySystemVersion) {
    // On a version from 8 on, where ZobAutoRotateView would keep its transform and only recentre,
    // the image view still turns.
    setSystemVersion("8.4");
    auto image = std::make_shared<CountingRotateImageView>(Rect(0, 0, 20, 20));
    app().setStatusBarOrientation(2);
    EXPECT_EQ(image->transform(), AffineTransform::rotation(kPi));
    EXPECT_EQ(image->changes, 1);
    // Undoes the turn, so that the layout pass has to apply it again.
    image->setTransform(AffineTransform::identity());
    image->setNeedsLayout();
    image->layoutIfNeeded();
    EXPECT_EQ(image->transform(), AffineTransform::rotation(kPi));
}

// The rect takes its origin from the superview and its sides from the superview's two lengths: the
// longer one is the width for orientations 3 and 4, the shorter one otherwise. Before version 7
// the width grows by 64.
TEST(AutoRotateView, MainViewRectFollowsTheOrientationAndWidensBeforeSeven) {
    struct Case {
        const char* version;
        int orientation;
        Rect expected;
    };
    // For example, 6.1 with orientation 3 gives 480 + 64 = 544 by 320, and with orientation 1
    // gives 320 + 64 = 384 by 480. Version 7.0 is already on the side that is not widened.
    const std::vector<Case> cases = {
        {"8.0", 3, Rect(5, 7, 480, 320)}, {"8.0", 4, Rect(5, 7, 480, 320)}, {"8.0", 1, Rect(5, 7, 320, 480)},
        {"7.0", 0, Rect(5, 7, 320, 480)}, {"6.1", 3, Rect(5, 7, 544, 320)}, {"6.1", 1, Rect(5, 7, 384, 480)},
    };
    auto parent = View::create(Rect(5, 7, 320, 480));
    auto view = std::make_shared<ZobAutoRotateView>();
    parent->addSubview(view);
    for (const auto& c : cases) {
        setSystemVersion(c.version);
        EXPECT_EQ(view->getMainViewRect(c.orientation), c.expected) << c.version << " " << c.orientation;
    }
    // Landscape-shaped superviews give the same answers.
    parent->setFrame(Rect(5, 7, 480, 320));
    setSystemVersion("8.0");
    // The superview is now 480 by 320, yet orientation 1 still gets the shorter side as its width:
    // the sides are ordered by length, not copied.
    EXPECT_EQ(view->getMainViewRect(1), Rect(5, 7, 320, 480));
}

TEST(TopViewController, FollowsTabsAndModalChainsButNotNavigationStacks) {
    EXPECT_FALSE(UIViewControllerQZEX::qzCurrentTopViewController(tirel::testing::currentPlatform()));
    auto window = showWindow();
    // A window without a root controller gives nothing, just as having no window does.
    EXPECT_FALSE(UIViewControllerQZEX::qzCurrentTopViewController(tirel::testing::currentPlatform()));

    auto first = std::make_shared<ViewController>();
    auto selected = std::make_shared<ViewController>();
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({first, selected});
    // The second tab is selected, so a lookup that simply took the first tab would fail.
    tabs->setSelectedViewController(selected);
    window->setRootViewController(tabs);
    EXPECT_EQ(UIViewControllerQZEX::qzCurrentTopViewController(tirel::testing::currentPlatform()), selected);
    auto modal = std::make_shared<ViewController>();
    auto modalOfModal = std::make_shared<ViewController>();
    selected->presentViewController(modal);
    modal->presentViewController(modalOfModal);
    // Two presentations deep: the chain is followed to its end, starting from the selected tab.
    EXPECT_EQ(UIViewControllerQZEX::qzCurrentTopViewController(tirel::testing::currentPlatform()), modalOfModal);

    auto pushed = std::make_shared<ViewController>();
    auto navigation = NavigationController::create(std::make_shared<ViewController>());
    navigation->pushViewController(pushed);
    window->setRootViewController(navigation);
    // The navigation controller itself is the answer, not the controller pushed onto it.
    EXPECT_EQ(UIViewControllerQZEX::qzCurrentTopViewController(tirel::testing::currentPlatform()), navigation);
    auto overNavigation = std::make_shared<ViewController>();
    navigation->presentViewController(overNavigation);
    // A modal presented by the navigation controller is followed all the same.
    EXPECT_EQ(UIViewControllerQZEX::qzCurrentTopViewController(tirel::testing::currentPlatform()), overNavigation);

    // Only the first window counts, whichever window the game made key last.
    auto later = showWindow();
    later->setRootViewController(std::make_shared<ViewController>());
    EXPECT_EQ(UIViewControllerQZEX::qzCurrentTopViewController(tirel::testing::currentPlatform()), overNavigation);
}

// Components compared with a tolerance of two steps of eight bits.
void expectColor(const std::optional<Color>& actual, const Color& expected, const std::string& what) {
    // Being fatal, this leaves the helper before the missing colour is read; the calling test goes
    // on.
    ASSERT_TRUE(actual) << what;
    EXPECT_NEAR(actual->red, expected.red, 2.0 / 255) << what;
    EXPECT_NEAR(actual->green, expected.green, 2.0 / 255) << what;
    EXPECT_NEAR(actual->blue, expected.blue, 2.0 / 255) << what;
    EXPECT_NEAR(actual->alpha, expected.alpha, 2.0 / 255) << what;
}

// The shot is encoded to PNG and decoded again, so the checks apply to the picture as it would be
// saved or sent.
TEST(Screenshot, ShowsTheLoadingBoxOverTheGameAtTheScreensPixelSize) {
    auto window = showWindow();
    window->setBackgroundColor(Color::white());
    UIViewQZEX::showLoading(tirel::testing::currentPlatform());

    const auto shot = UIImageQZEX::screenshot(tirel::testing::currentPlatform());
    ASSERT_TRUE(shot);
    const auto png = shot->pngData();
    ASSERT_TRUE(png);
    const auto decoded = Image::fromPNG(*png, 2);
    ASSERT_TRUE(decoded);
    // Two pixels per point: 320 points give 640 pixels, and 568 give 1136.
    EXPECT_EQ(decoded->pixelWidth(), 640);
    EXPECT_EQ(decoded->pixelHeight(), 1136);
    EXPECT_EQ(shot->size(), (Size{320, 568}));

    // The box spans (113.5, 267) to (206.5, 301); between its spinner and its label it is
    // black at 0.8 over white.
    expectColor(decoded->pixelAt(2 * 146, 2 * 284), Color{0.2, 0.2, 0.2, 1}, "inside the box");
    // Left of the box but under the mask, which is clear and so must not tint the game.
    expectColor(decoded->pixelAt(2 * 100, 2 * 284), Color::white(), "beside the box");
    // Pixel (227, 534) is point (113.5, 267), the very corner of the box, which the corner radius
    // of 4 cuts away.
    expectColor(decoded->pixelAt(227, 534), Color::white(), "outside the box's rounded corner");
}

TEST(Screenshot, DrawsTheMainScreensWindowsBackToFrontWithTheirTransforms) {
    auto screen = app().mainScreenPointer();
    screen->setScale(std::nullopt);  // no scale reported: one pixel per point
    // Never given a screen, this window must still be drawn as one of the main screen's.
    auto back = showWindow();
    back->setBackgroundColor(Color::white());

    auto elsewhere = std::make_shared<Screen>(Rect(0, 0, 320, 568), 2.0);
    auto other = showWindow();
    other->setScreen(elsewhere);
    // Red and shown after the white window, so it would cover the white if it were drawn.
    other->setBackgroundColor(Color{1, 0, 0, 1});

    // A window on the main screen, named explicitly, turned a half turn about its centre:
    // its top-left square shows at the bottom right.
    auto front = showWindow();
    front->setScreen(screen);
    auto square = View::create(Rect(0, 0, 10, 10));
    square->setBackgroundColor(Color{0, 0, 1, 1});
    front->addSubview(square);
    front->setTransform(AffineTransform::rotation(kPi));

    const auto shot = UIImageQZEX::screenshot(tirel::testing::currentPlatform());
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->pixelWidth(), 320);
    EXPECT_EQ(shot->pixelHeight(), 568);
    // The front window has no background of its own, so the white of the back window shows through
    // it here.
    expectColor(shot->pixelAt(160, 284), Color::white(), "the other screen's window is left out");
    // Turned about (160, 284), the point (5, 5) inside the square lands on (315, 563).
    expectColor(shot->pixelAt(315, 563), Color{0, 0, 1, 1}, "the turned front window");
    expectColor(shot->pixelAt(5, 5), Color::white(), "where the square would be unturned");
}

// The root comes from the build, so the tests find the files whatever directory they run in.
std::filesystem::path sourcePath(const char* relative) { return std::filesystem::path(TIREL_SOURCE_DIR) / relative; }

// Swaps only the bundle and leaves the other services as they are. The pointer is moved out inside
// the callback, so the callback can hand it over only once.
void useBundle(std::shared_ptr<Bundle> bundle) {
    tirel::testing::replaceServices([&](Platform::Services& services) { services.bundle = std::move(bundle); });
}

TEST(BundleImages, LookUpTheSdkBundleThroughTheNamedImageLookup) {
    auto bundle = std::make_shared<MemoryBundle>();
    // Three pixels wide, unlike the SDK's own bar of 32 points, so the width shows which picture
    // was used.
    bundle->setResource("ZobrelSDK.bundle/bar.png",
                        *Image::fromPixels(3, 2, 1, std::vector<uint32_t>(6, 0xff000000))->pngData());
    // Lies outside ZobrelSDK.bundle. If it counted, the size below would be 1 by 1 instead of 22
    // by 22.
    bundle->setResource("shutdown.png", *Image::fromPixels(1, 1, 1, {0xff000000})->pngData());
    useBundle(bundle);

    // The game's own picture replaces the SDK's.
    const auto bar = UIImageQZEX::imageFromBundleWithName(tirel::testing::currentPlatform(), "bar");
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->pixelWidth(), 3);
    // Without one inside ZobrelSDK.bundle, the SDK's own picture; a file elsewhere does not count.
    const auto shutdown = UIImageQZEX::imageFromBundleWithName(tirel::testing::currentPlatform(), "shutdown");
    ASSERT_TRUE(shutdown);
    EXPECT_EQ(shutdown->size(), (Size{22, 22}));
    EXPECT_FALSE(UIImageQZEX::imageFromBundleWithName(tirel::testing::currentPlatform(), "nosuch"));
}

TEST(BundleImages, TheShippedToolbarPicturesDecodeAtTheirPointSizes) {
    // The size is in points and so must hold at both scales.
    struct Picture {
        const char* name;
        Size size;
    };
    const std::vector<Picture> pictures = {
        {"bar", {32, 44}},     {"shutdown", {22, 22}},      {"shutdown_click", {22, 22}},
        {"refresh", {22, 22}}, {"refresh_click", {22, 22}},
    };
    // The test fixture's copies, and the SDK's own, built into its library, with a game's
    // bundle that carries none.
    for (const char* folder : {"tests/fixtures/bundle", "demo/bundle"}) {
        for (double scale : {1.0, 2.0}) {
            useBundle(std::make_shared<FileBundle>(sourcePath(folder), currentPlatform().services().log));
            // Set after the bundle swap, on the platform that is current from then on.
            app().mainScreen().setScale(scale);
            for (const auto& picture : pictures) {
                const auto image = UIImageQZEX::imageFromBundleWithName(tirel::testing::currentPlatform(), picture.name);
                // Stops the whole test at the first missing picture, since the next lines read
                // through it.
                ASSERT_TRUE(image) << folder << " " << picture.name << " @" << scale;
                EXPECT_EQ(image->scale(), scale) << folder << " " << picture.name;
                // The points stay the same while the pixels grow: 22 points are 44 pixels at scale
                // 2.
                EXPECT_EQ(image->size(), picture.size) << folder << " " << picture.name;
            }
        }
    }
}

}  // namespace
