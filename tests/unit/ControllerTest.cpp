// View controllers: lazy views, child controllers, containers, the modal chain, windows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/Device.h>
#include "platform/uikit/InterfaceRotation.h"
#include <tirel/platform/foundation/NotificationCenter.h>
#include <tirel/platform/uikit/NavigationController.h>
#include "platform/uikit/TabBarController.h"
#include <tirel/platform/uikit/View.h>
#include <tirel/platform/uikit/ViewController.h>
#include <tirel/platform/uikit/Window.h>
#include "tests/support/TestPlatform.h"

namespace {

using namespace tirel::platform;
using tirel::testing::currentPlatform;

// Counts the loading hooks and asks for its own view while loading, as subclasses do.
class CountingController : public ViewController {
public:
    int loads = 0;
    int didLoads = 0;
    // Read when loadView runs, so it has to be set before the first call of view().
    bool customView = false;
    void loadView() override {
        ++loads;
        if (customView) {
            setView(View::create(Rect(0, 0, 10, 20)));
        } else {
            ViewController::loadView();
        }
    }
    // Runs once the view is set, so view() must hand back that view here. If it began loading
    // again, this hook would call itself without end.
    void viewDidLoad() override {
        ++didLoads;
        view()->setTag(7);  // re-entrant request during loading
    }
};

// The view is requested three times, by the test, by viewDidLoad and by the test again, yet both
// counters must stop at 1.
TEST(ControllerView, BuiltOnFirstRequestOnly) {
    auto controller = std::make_shared<CountingController>();
    EXPECT_FALSE(controller->isViewLoaded());
    EXPECT_EQ(controller->loads, 0);

    auto view = controller->view();
    EXPECT_TRUE(controller->isViewLoaded());
    EXPECT_EQ(controller->view(), view);
    EXPECT_EQ(controller->loads, 1);
    EXPECT_EQ(controller->didLoads, 1);
    EXPECT_EQ(view->tag(), 7);
    // The base class's loadView makes a view the size of the main screen; the rotation test below
    // relies on that size too.
    EXPECT_EQ(view->frame(), currentPlatform().application().mainScreen().bounds());
    EXPECT_EQ(view->nextResponder(), controller);
    EXPECT_EQ(view->owningController(), controller);

    auto custom = std::make_shared<CountingController>();
    custom->customView = true;
    // A view set by an overridden loadView keeps its own frame and is not stretched to the screen.
    EXPECT_EQ(custom->view()->frame(), Rect(0, 0, 10, 20));
}

// A controller has one view at a time. The view it gives up must lose its link back, or it would
// still name a controller that no longer shows it.
TEST(ControllerView, ReplacingTheViewMovesTheLink) {
    auto controller = std::make_shared<ViewController>();
    auto first = View::create();
    auto second = View::create();
    controller->setView(first);
    EXPECT_EQ(first->nextResponder(), controller);
    controller->setView(second);
    EXPECT_EQ(first->owningController(), nullptr);
    EXPECT_EQ(second->nextResponder(), controller);
}

// A controller that sets its view in its constructor, before a shared_ptr owns it.
class EagerController : public ViewController {
public:
    // No shared_ptr to this object exists yet, so the view cannot be given a shared link to its
    // controller here; a later view() has to make up for it.
    EagerController() { setView(View::create()); }
};

TEST(ControllerView, AViewSetInTheConstructorIsLinkedOnRequest) {
    auto controller = std::make_shared<EagerController>();
    EXPECT_EQ(controller->view()->nextResponder(), controller);
}

// The controllers form one line: outerNav holds nav, nav holds page, page holds child. The search
// for a navigation controller starts at the parent and goes up, so child passes page and finds
// nav, nav finds outerNav, and outerNav finds nothing.
TEST(ControllerChildren, ParentsChildrenAndTheNearestNavigationController) {
    auto outerNav = std::make_shared<NavigationController>();
    auto nav = NavigationController::create(std::make_shared<ViewController>());
    auto page = std::make_shared<ViewController>();
    auto child = std::make_shared<ViewController>();
    outerNav->pushViewController(nav);
    nav->pushViewController(page);
    page->addChildViewController(child);

    EXPECT_EQ(child->parentViewController(), page);
    EXPECT_EQ(child->navigationController(), nav);
    EXPECT_EQ(nav->navigationController(), outerNav) << "a navigation controller is not its own";
    EXPECT_EQ(outerNav->navigationController(), nullptr);

    auto other = std::make_shared<ViewController>();
    // A controller has one parent at most, so adding it elsewhere takes it out of the old parent's
    // list first.
    other->addChildViewController(child);  // moves
    EXPECT_EQ(child->parentViewController(), other);
    EXPECT_TRUE(page->childViewControllers().empty());

    // At this point other is the parent of child. Both calls must be refused without a change,
    // since a loop would keep the controllers alive for good and leave a walk up the parents
    // without an end.
    child->addChildViewController(other);  // would make a loop
    child->addChildViewController(child);
    EXPECT_TRUE(child->childViewControllers().empty());
    EXPECT_EQ(other->parentViewController(), nullptr);
}

// Tells when it is destroyed (a weak_ptr would keep its memory and hide a use after free).
class MortalController : public ViewController {
public:
    // The flag is held by reference and written in the destructor, so it has to be alive when the
    // controller goes.
    explicit MortalController(bool& destroyed) : destroyed_(destroyed) {}
    ~MortalController() override { destroyed_ = true; }

private:
    bool& destroyed_;
};

TEST(ControllerChildren, RemovingAChildOnlyItsParentHoldsIsSafe) {
    auto parent = std::make_shared<ViewController>();
    bool destroyed = false;
    auto child = std::make_shared<MortalController>(destroyed);
    ViewController* raw = child.get();
    parent->addChildViewController(child);
    child.reset();
    // The parent's list holds the last reference, so leaving it destroys the controller whose
    // method is running. The method must keep the object alive until it is done. Afterwards raw
    // points to nothing, which is why the checks look at the flag and the parent instead.
    raw->removeFromParentViewController();
    EXPECT_TRUE(destroyed);
    EXPECT_TRUE(parent->childViewControllers().empty());
}

// A container that makes its child in its constructor.
class PrebuiltContainer : public NavigationController {
public:
    // Members are initialised before the constructor's body runs, so child already exists here
    // although it is declared below.
    PrebuiltContainer() { pushViewController(child); }
    std::shared_ptr<ViewController> child = std::make_shared<ViewController>();
};

TEST(ControllerChildren, ChildrenAddedInAConstructorKnowTheirParentUntilItGoes) {
    auto container = std::make_shared<PrebuiltContainer>();
    // This second owner keeps the child alive after the container is gone, so that its parent link
    // can still be asked for.
    auto child = container->child;
    EXPECT_EQ(child->parentViewController(), container);
    EXPECT_EQ(child->navigationController(), container);
    EXPECT_EQ(container->topViewController(), child);

    // This is the container's last owner. It can go only because the child's link to its parent
    // does not own it, and the link must then read as null, not as a stale address.
    container.reset();
    EXPECT_EQ(child->parentViewController(), nullptr);
    child->removeFromParentViewController();  // nothing left to leave
}

TEST(ControllerContainers, NavigationShowsTheTopOfItsStack) {
    auto root = std::make_shared<ViewController>();
    auto next = std::make_shared<ViewController>();
    auto nav = NavigationController::create(root);
    auto navView = nav->view();
    EXPECT_EQ(root->view()->superview(), navView);

    nav->pushViewController(next);
    // Pushing a controller that is already in the stack changes nothing: root is neither listed
    // twice nor moved to the top, and next stays in view.
    nav->pushViewController(root);  // already in the stack
    EXPECT_EQ(nav->viewControllers(), (std::vector<std::shared_ptr<ViewController>>{root, next}));
    EXPECT_EQ(nav->topViewController(), next);
    EXPECT_EQ(next->view()->superview(), navView);
    EXPECT_EQ(next->view()->frame(), navView->bounds());
    // A covered controller stays in the stack, but its view leaves the container, which shows the
    // top one.
    EXPECT_EQ(root->view()->superview(), nullptr);

    EXPECT_FALSE(nav->isNavigationBarHidden());
    nav->setNavigationBarHidden(true);
    EXPECT_TRUE(nav->isNavigationBarHidden());
}

TEST(ControllerContainers, TabBarShowsTheSelectedTab) {
    auto tabs = std::make_shared<TabBarController>();
    EXPECT_EQ(tabs->selectedViewController(), nullptr);
    auto first = std::make_shared<ViewController>();
    auto second = std::make_shared<ViewController>();
    tabs->setViewControllers({first, second});
    // Setting the tabs selects the first one without a separate call.
    EXPECT_EQ(tabs->selectedViewController(), first);
    // Loaded first: the tab's view is put in when the container's view is made, and the order
    // in which the two sides of a comparison are evaluated is the compiler's.
    const auto tabsView = tabs->view();
    EXPECT_EQ(first->view()->superview(), tabsView);

    tabs->setSelectedViewController(second);
    // A controller that is not among the tabs is ignored, so the selection stays on second and
    // does not become null.
    tabs->setSelectedViewController(std::make_shared<ViewController>());  // not a tab
    EXPECT_EQ(tabs->selectedViewController(), second);
    EXPECT_EQ(second->view()->superview(), tabs->view());
    EXPECT_EQ(first->view()->superview(), nullptr);

    // The new list drops the selected tab. It must lose its parent, and the selection falls back
    // to the first tab that is left.
    tabs->setViewControllers({first});
    EXPECT_EQ(second->parentViewController(), nullptr);
    EXPECT_EQ(tabs->selectedViewController(), first);
}

// Every test starts with the chain root, first, second, each presenting the next. The root goes
// into the window before anything is presented, so that the presented views have a window to go
// into.
struct ModalChain : ::testing::Test {
    std::shared_ptr<Window> window = Window::create(Rect(0, 0, 320, 480));
    std::shared_ptr<ViewController> root = std::make_shared<ViewController>();
    std::shared_ptr<ViewController> first = std::make_shared<ViewController>();
    std::shared_ptr<ViewController> second = std::make_shared<ViewController>();
    void SetUp() override {
        window->setRootViewController(root);
        root->presentViewController(first);
        first->presentViewController(second);
    }
};

TEST_F(ModalChain, LinksBothWaysAndShowsOnTopOfTheWindow) {
    EXPECT_EQ(root->presentedViewController(), first);
    EXPECT_EQ(first->presentingViewController(), root);
    EXPECT_EQ(first->presentedViewController(), second);
    EXPECT_EQ(second->presentingViewController(), first);
    // Presented views are put straight into the window, not into the presenter's view, and the
    // last subview is the topmost.
    EXPECT_EQ(window->subviews().back(), second->view());
    EXPECT_EQ(second->view()->frame(), window->bounds());

    auto third = std::make_shared<ViewController>();
    // Each of these three calls must leave the chain as it is. A controller presents one other at
    // most and has one presenter at most, and letting second present root would close the chain
    // into a loop.
    root->presentViewController(third);  // already presenting
    third->presentViewController(first);  // already presented
    second->presentViewController(root);  // further down the chain
    EXPECT_EQ(root->presentedViewController(), first);
    EXPECT_EQ(third->presentedViewController(), nullptr);
    EXPECT_EQ(second->presentedViewController(), nullptr);
}

// A controller that presents something dismisses what is above it and stays itself. Here that
// takes down first and also second, and the links between those two are cleared as well.
TEST_F(ModalChain, DismissingFromThePresenterTakesDownEverythingAbove) {
    root->dismissViewController();
    for (const auto& c : {first, second}) {
        EXPECT_EQ(c->presentingViewController(), nullptr);
        EXPECT_EQ(c->view()->superview(), nullptr);
    }
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(first->presentedViewController(), nullptr);
    EXPECT_EQ(window->subviews(), std::vector<std::shared_ptr<View>>{root->view()});
}

// The top controller presents nothing, so its dismissal is passed to its presenter and removes the
// top alone; first comes back into view.
TEST_F(ModalChain, ATopControllerDismissesItselfThroughItsPresenter) {
    second->dismissViewController();
    EXPECT_EQ(first->presentedViewController(), nullptr);
    EXPECT_EQ(root->presentedViewController(), first);
    EXPECT_EQ(second->view()->superview(), nullptr);
    EXPECT_EQ(window->subviews().back(), first->view());
}

TEST(ControllerRotation, DefaultsFollowTheDeviceIdiom) {
    ViewController controller;
    EXPECT_EQ(controller.supportedInterfaceOrientations(), ViewController::kMaskAllButUpsideDown);
    // The same controller is asked again after the change, so the mask must be worked out from the
    // device at each call and not stored at construction.
    currentPlatform().device().setUserInterfaceIdiom(Device::kIdiomPad);
    EXPECT_EQ(controller.supportedInterfaceOrientations(), ViewController::kMaskAll);
}

TEST(ControllerWindow, RootViewFillsTheWindowAndMakeKeyAndVisibleListsItOnce) {
    auto window = Window::create();
    EXPECT_EQ(window->frame(), currentPlatform().application().mainScreen().bounds());
    window->setHidden(true);
    auto first = std::make_shared<ViewController>();
    // This small frame is there to be overwritten: the window stretches a root view to its own
    // bounds whatever size it had.
    first->setView(View::create(Rect(5, 5, 1, 1)));
    window->setRootViewController(first);
    EXPECT_EQ(first->view()->superview(), window);
    EXPECT_EQ(first->view()->frame(), window->bounds());

    auto second = std::make_shared<ViewController>();
    window->setRootViewController(second);
    EXPECT_EQ(first->view()->superview(), nullptr);
    EXPECT_EQ(window->subviews(), std::vector<std::shared_ptr<View>>{second->view()});

    auto& application = currentPlatform().application();
    window->makeKeyAndVisible();
    // A second call must not list the window twice. The first has also undone the setHidden above.
    window->makeKeyAndVisible();
    EXPECT_FALSE(window->isHidden());
    EXPECT_EQ(application.windows(), std::vector<std::shared_ptr<Window>>{window});
    EXPECT_EQ(window->screen(), nullptr) << "no screen: the main one";
}

// Turning the device as the system does from version 8 on: the screen, the windows that
// filled it and the controllers' views that filled those take the turned size before the
// orientation notification goes out, so that its observers find the new bounds.
TEST(InterfaceRotation, TheScreenAndWhatFilledItTurnBeforeTheNotification) {
    auto& app = currentPlatform().application();
    app.mainScreen().setBounds(Rect(0, 0, 320, 568));
    auto window = Window::create();
    auto root = std::make_shared<ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto small = Window::create(Rect(10, 10, 100, 100));  // not the screen's size: left alone
    // Showing the window lists it with the application. Without that, its unchanged frame would
    // prove nothing about how windows of another size are treated.
    small->makeKeyAndVisible();
    auto filling = std::make_shared<ViewController>(), corner = std::make_shared<ViewController>();
    for (const auto& child : {filling, corner}) {
        root->addChildViewController(child);
        // Both views are made here at the size of the screen, which is also that of the root's
        // view. That makes filling follow the turn, while corner is shrunk below and must stay as
        // it is.
        root->view()->addSubview(child->view());
    }
    corner->view()->setFrame(Rect(0, 0, 50, 50));
    std::vector<Rect> seen;
    // Each notification adds two rectangles, the screen's and then the window's. The application's
    // address serves as the key by which the observer is removed at the end.
    currentPlatform().notificationCenter().addObserver(
        &app, Application::kDidChangeStatusBarOrientationNotification, nullptr,
        [&](const auto&) { seen.push_back(app.mainScreen().bounds()), seen.push_back(window->bounds()); });

    struct Case {
        int orientation;
        Rect screen;
        // A running total, not a count for the one turn. A notification depends on a change of
        // orientation and not of size: going from 3 to 4 keeps 568 by 320 and still raises the
        // total from 1 to 2, while repeating 3 or passing 0 leaves it alone.
        size_t notifications;
    } cases[] = {
        {3, Rect(0, 0, 568, 320), 1}, {3, Rect(0, 0, 568, 320), 1},  // the same again: nothing
        {4, Rect(0, 0, 568, 320), 2}, {0, Rect(0, 0, 568, 320), 2},  // unknown: nothing
        {2, Rect(0, 0, 320, 568), 3}, {1, Rect(0, 0, 320, 568), 4},
    };
    for (const auto& c : cases) {
        InterfaceRotation::turn(app, c.orientation);
        const std::string what = "turned to " + std::to_string(c.orientation);
        EXPECT_EQ(app.mainScreen().bounds(), c.screen) << what;
        EXPECT_EQ(window->frame(), c.screen) << what;
        EXPECT_EQ(root->view()->frame(), c.screen) << what;
        EXPECT_EQ(filling->view()->frame(), c.screen) << what;
        EXPECT_EQ(corner->view()->frame(), Rect(0, 0, 50, 50)) << what;
        EXPECT_EQ(small->frame(), Rect(10, 10, 100, 100)) << what;
        // Asserted because the next two checks index from the end. After a turn that sends nothing
        // they read the previous pair, which still matches since the screen has not changed.
        ASSERT_EQ(seen.size(), 2 * c.notifications) << what;
        EXPECT_EQ(seen[seen.size() - 2], c.screen) << what << ": the screen the observer finds";
        EXPECT_EQ(seen.back(), Rect(0, 0, c.screen.width(), c.screen.height())) << what << ": the window";
    }
    // The observer refers to local variables, so it must not stay registered once they are gone.
    // The windows are taken off the application's list for the same reason of leaving nothing
    // behind.
    currentPlatform().notificationCenter().removeObserver(&app);
    app.removeWindow(window);
    app.removeWindow(small);
}

}  // namespace
