// The headless view tree: geometry, hierarchy, tag search, responder chain, layout passes,
// attachments and animations on the virtual clock.
#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

#include <tirel/platform/uikit/View.h>
#include <tirel/platform/uikit/ViewController.h>
#include <tirel/platform/uikit/Window.h>
#include "tests/support/TestPlatform.h"

namespace {

using namespace tirel::platform;
using tirel::testing::manualLoop;

// Builds small view trees by hand and checks what geometry, hierarchy, layout, attachment and
// animation calls leave behind. A window and a controller appear just where the responder chain
// needs them. Views are held by shared_ptr, so several tests drop their own references to see who
// still owns an object. The animation tests share one manual loop and step it themselves: they
// start a block, read the model values at once, then advance the loop before they read later
// presentation values and completions.
constexpr double kPi = std::numbers::pi;

// Compares within 1e-9, because rotated frames come out of sines and square roots. The last
// argument carries the case name, so that a failure in a table names its row.
void expectRect(const Rect& actual, const Rect& expected, const std::string& what) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9) << what;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9) << what;
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9) << what;
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9) << what;
}

TEST(ViewGeometry, FrameIsTheBoundingBoxOfTheTransformedBoundsAroundTheCentre) {
    struct Case {
        const char* name;
        AffineTransform transform;
        Rect frame;  // for a 100 x 50 view centred at (60, 40)
    };
    // Each frame follows from the half sizes 50 and 25 around (60, 40). The scale (2, 3) makes
    // them 100 and 75, so the origin is (-40, -35). A quarter turn swaps them, so the origin is
    // (60 - 25, 40 - 50). An eighth turn gives (50 + 25) / sqrt(2) both ways, hence the square
    // box.
    const std::vector<Case> cases = {
        {"identity", AffineTransform::identity(), Rect(10, 15, 100, 50)},
        {"quarter turn", AffineTransform::rotation(kPi / 2), Rect(35, -10, 50, 100)},
        {"negative quarter turn", AffineTransform::rotation(-kPi / 2), Rect(35, -10, 50, 100)},
        {"half turn", AffineTransform::rotation(kPi), Rect(10, 15, 100, 50)},
        {"scale", AffineTransform::scale(2, 3), Rect(-40, -35, 200, 150)},
        {"translation", AffineTransform::translation(5, -7), Rect(15, 8, 100, 50)},
        {"eighth turn", AffineTransform::rotation(kPi / 4), Rect(60 - 75 / std::sqrt(2.0), 40 - 75 / std::sqrt(2.0),
                                                                  150 / std::sqrt(2.0), 150 / std::sqrt(2.0))},
    };
    for (const auto& c : cases) {
        auto view = View::create(Rect(10, 15, 100, 50));
        view->setTransform(c.transform);
        expectRect(view->frame(), c.frame, c.name);
        // The transform must leave centre and bounds untouched: the frame is derived from the
        // three, and even the translation case moves the frame without moving the centre.
        EXPECT_EQ(view->center(), (Point{60, 40})) << c.name;
        EXPECT_EQ(view->bounds(), Rect(0, 0, 100, 50)) << c.name;
    }
}

TEST(ViewGeometry, QuarterTurnFramesAreExact) {
    auto view = View::create(Rect(0, 0, 100, 50));
    view->setTransform(AffineTransform::rotation(kPi / 2));
    // Compared without the tolerance of expectRect. A plain floating-point cosine of kPi / 2 is
    // about 6e-17 rather than 0, which would be enough to put the box's width just off 50.
    EXPECT_EQ(view->frame(), Rect(25, -25, 50, 100));
    // Both angles are the same turn, but their rounding errors differ, so the matrices match only
    // when quarter turns are brought to whole values.
    EXPECT_EQ(AffineTransform::rotation(3 * kPi / 2), AffineTransform::rotation(-kPi / 2));
}

TEST(ViewGeometry, SettingTheFrameOfARotatedViewSizesItsBoundsToFit) {
    // A landscape view turned a quarter fills a portrait frame with landscape bounds.
    auto view = View::create(Rect(0, 0, 320, 480));
    view->setTransform(AffineTransform::rotation(kPi / 2));
    // The frame setter works backwards through the transform. A quarter turn swaps the sides, so a
    // 320 x 480 frame needs bounds of 480 x 320, with the centre in the middle of the frame.
    view->setFrame(Rect(0, 0, 320, 480));
    EXPECT_EQ(view->bounds(), Rect(0, 0, 480, 320));
    EXPECT_EQ(view->frame(), Rect(0, 0, 320, 480));
    EXPECT_EQ(view->center(), (Point{160, 240}));

    // A turn that no bounds size can fit keeps the size and moves the centre.
    auto tilted = View::create(Rect(0, 0, 100, 100));
    tilted->setTransform(AffineTransform::rotation(kPi / 4));
    // At an eighth turn the box measures (w + h) / sqrt(2) on both sides, so it is square for
    // every size and cannot become 50 x 80. The centre still follows the requested frame: 100 + 25
    // and 100 + 40.
    tilted->setFrame(Rect(100, 100, 50, 80));
    EXPECT_EQ(tilted->bounds(), Rect(0, 0, 100, 100));
    EXPECT_EQ(tilted->center(), (Point{125, 140}));
}

TEST(ViewGeometry, NegativeFrameSizesAreStandardised) {
    auto view = View::create();
    // A negative size means that the origin is the far corner: 50 - 20 = 30 and 40 - 10 = 30 give
    // the near one, and the size turns positive.
    view->setFrame(Rect(50, 40, -20, -10));
    EXPECT_EQ(view->frame(), Rect(30, 30, 20, 10));
}

TEST(ViewHierarchy, AddInsertBringToFrontAndRemoveKeepOneSuperview) {
    auto parent = View::create();
    auto other = View::create();
    auto a = View::create(), b = View::create(), c = View::create();
    parent->addSubview(a);
    parent->addSubview(b);
    // Subviews are listed from back to front, so going below a puts c before it, at the very back
    // here.
    parent->insertSubviewBelow(c, a.get());
    EXPECT_EQ(parent->subviews(), (std::vector<std::shared_ptr<View>>{c, a, b}));

    parent->bringSubviewToFront(c.get());
    EXPECT_EQ(parent->subviews(), (std::vector<std::shared_ptr<View>>{a, b, c}));
    parent->addSubview(a);  // adding a subview again puts it on top
    EXPECT_EQ(parent->subviews(), (std::vector<std::shared_ptr<View>>{b, c, a}));
    parent->insertSubviewBelow(b, other.get());  // below a stranger: on top
    EXPECT_EQ(parent->subviews(), (std::vector<std::shared_ptr<View>>{c, a, b}));

    other->addSubview(a);  // moving leaves the old superview
    EXPECT_EQ(parent->subviews(), (std::vector<std::shared_ptr<View>>{c, b}));
    EXPECT_EQ(a->superview(), other);

    b->removeFromSuperview();
    EXPECT_EQ(b->superview(), nullptr);
    EXPECT_EQ(parent->subviews(), (std::vector<std::shared_ptr<View>>{c}));
}

TEST(ViewHierarchy, AViewCannotContainItselfOrAnAncestor) {
    auto root = View::create(), child = View::create(), grandchild = View::create();
    root->addSubview(child);
    child->addSubview(grandchild);
    // This and the next two calls would each close a loop in the tree, through an ancestor, the
    // view itself and the insert variant. They must be ignored without a trace: root stays without
    // a superview and child keeps its one subview.
    grandchild->addSubview(root);
    grandchild->addSubview(grandchild);
    child->insertSubviewBelow(root, grandchild.get());
    EXPECT_EQ(root->superview(), nullptr);
    EXPECT_TRUE(grandchild->subviews().empty());
    EXPECT_EQ(child->subviews().size(), 1u);
    EXPECT_TRUE(grandchild->isDescendantOf(root.get()));
    EXPECT_FALSE(root->isDescendantOf(grandchild.get()));
}

// Tells when it is destroyed (a weak_ptr would keep its memory and hide a use after free).
class MortalView : public View {
public:
    // Keeps a reference to the caller's flag, so the flag has to be declared before the view and
    // outlive it.
    explicit MortalView(bool& destroyed) : destroyed_(destroyed) {}
    ~MortalView() override { destroyed_ = true; }

private:
    bool& destroyed_;
};

TEST(ViewHierarchy, RemovingAViewOnlyItsSuperviewHoldsIsSafe) {
    auto parent = View::create();
    bool destroyed = false;
    auto child = std::make_shared<MortalView>(destroyed);
    View* raw = child.get();
    // Moving the pointer in leaves the parent as the sole owner. From here the test reaches the
    // child through the raw pointer, which dangles once the removal has returned, so afterwards it
    // reads just the flag and the parent.
    parent->addSubview(std::move(child));
    raw->removeFromSuperview();  // the last reference goes during the call
    EXPECT_TRUE(destroyed);
    EXPECT_TRUE(parent->subviews().empty());
}

// Builds its subview in its constructor, as views commonly do.
class PrebuiltView : public View {
public:
    // No shared_ptr owns the object while its constructor runs, so addSubview cannot obtain one
    // for the superview at this point. The link it records has to give the right owner later, once
    // make_shared has finished.
    PrebuiltView() : View(Rect(0, 0, 50, 50)), inner(View::create()) { addSubview(inner); }
    std::shared_ptr<View> inner;
};

TEST(ViewHierarchy, SubviewsAddedInAConstructorKnowTheirSuperviewUntilItGoes) {
    auto outer = std::make_shared<PrebuiltView>();
    // A reference of its own lets the subview survive its superview, whose inner member goes with
    // it.
    auto inner = outer->inner;
    EXPECT_EQ(inner->superview(), outer);
    EXPECT_EQ(inner->nextResponder(), outer);
    EXPECT_TRUE(inner->isDescendantOf(outer.get()));

    outer.reset();
    // The link upwards does not own and does not dangle: it reads as null once the superview is
    // destroyed.
    EXPECT_EQ(inner->superview(), nullptr);
    inner->removeFromSuperview();  // nothing left to leave
    EXPECT_EQ(inner->window(), nullptr);
}

TEST(ViewHierarchy, TagSearchVisitsTheViewItselfThenDepthFirstInSubviewOrder) {
    // root(1) -> [a(2) -> [a1(3)], b(3) -> [b1(2)]]
    auto root = View::create(), a = View::create(), a1 = View::create(), b = View::create(), b1 = View::create();
    root->setTag(1);
    a->setTag(2);
    a1->setTag(3);
    b->setTag(3);
    b1->setTag(2);
    root->addSubview(a);
    a->addSubview(a1);
    root->addSubview(b);
    b->addSubview(b1);

    struct Case {
        int tag;
        std::shared_ptr<View> found;
    };
    // Tags 2 and 3 occur twice, which fixes the order. For 2, a comes before b1. For 3, a1 wins
    // over b although b lies nearer to the root, so a search level by level would fail here.
    for (const Case& c : std::vector<Case>{{1, root}, {2, a}, {3, a1}, {4, nullptr}}) {
        EXPECT_EQ(root->viewWithTag(c.tag), c.found) << "tag " << c.tag;
    }
    EXPECT_EQ(b->viewWithTag(2), b1);
    EXPECT_EQ(a1->viewWithTag(1), nullptr);  // never upwards
}

TEST(ViewResponders, RootViewAnswersItsControllerOthersTheirSuperview) {
    auto window = Window::create(Rect(0, 0, 320, 480));
    auto controller = std::make_shared<ViewController>();
    window->setRootViewController(controller);
    auto root = controller->view();
    auto button = View::create();
    root->addSubview(button);

    EXPECT_EQ(button->nextResponder(), root);
    // The controller stands between its root view and the window, so an event that nobody handles
    // climbs button, root, controller, window.
    EXPECT_EQ(root->nextResponder(), controller);
    EXPECT_EQ(controller->nextResponder(), window);
    EXPECT_EQ(button->window(), window);
    // A window answers itself, which ends the search upwards for every view inside it.
    EXPECT_EQ(window->window(), window);

    button->removeFromSuperview();
    EXPECT_EQ(button->nextResponder(), nullptr);
    EXPECT_EQ(button->window(), nullptr);
}

// Records its layout passes in a shared journal.
class JournalView : public View {
public:
    JournalView(std::string name, std::vector<std::string>& journal) : name_(std::move(name)), journal_(journal) {}
    std::function<void()> onLayout;
    // Writes its name before it runs the hook, so the journal shows a parent ahead of whatever its
    // hook causes.
    void layoutSubviews() override {
        journal_.push_back(name_);
        if (onLayout) onLayout();
    }

private:
    std::string name_;
    std::vector<std::string>& journal_;
};

TEST(ViewLayout, PassRunsMarkedViewsParentsFirstAndOnce) {
    std::vector<std::string> journal;
    auto root = std::make_shared<JournalView>("root", journal);
    auto a = std::make_shared<JournalView>("a", journal);
    auto a1 = std::make_shared<JournalView>("a1", journal);
    auto b = std::make_shared<JournalView>("b", journal);
    root->addSubview(a);
    a->addSubview(a1);
    root->addSubview(b);

    // New views start out marked, so the first pass reaches all four, each parent before its
    // subviews and siblings in order.
    root->layoutIfNeeded();
    EXPECT_EQ(journal, (std::vector<std::string>{"root", "a", "a1", "b"}));

    journal.clear();
    root->layoutIfNeeded();
    EXPECT_TRUE(journal.empty()) << "nothing marked, nothing laid out";

    // Of these three changes only the second alters a size. Moving a centre or a bounds origin
    // marks nothing, so b alone is laid out, and the pass finds it although root itself is
    // unmarked.
    a->setCenter({5, 5});
    b->setBounds(Rect(0, 0, 10, 10));
    a1->setBounds(Rect(3, 3, 0, 0));  // the same size: only the bounds origin moves
    root->layoutIfNeeded();
    EXPECT_EQ(journal, (std::vector<std::string>{"b"}));
}

TEST(ViewLayout, ViewsAddedDuringThePassAreLaidOutInIt) {
    std::vector<std::string> journal;
    auto root = std::make_shared<JournalView>("root", journal);
    auto added = std::make_shared<JournalView>("added", journal);
    // The view joins while root is being laid out, so the pass has to look at the subviews after
    // layoutSubviews has run, not at a list taken before it.
    root->onLayout = [&] { root->addSubview(added); };
    root->layoutIfNeeded();
    EXPECT_EQ(journal, (std::vector<std::string>{"root", "added"}));

    journal.clear();
    added->removeFromSuperview();
    root->setNeedsLayout();
    root->layoutIfNeeded();  // adding it again marks it again
    EXPECT_EQ(journal, (std::vector<std::string>{"root", "added"}));
}

TEST(ViewAttachments, HeldForTheViewsLifetimeAndReplaceable) {
    auto view = View::create();
    auto first = std::make_shared<int>(1);
    std::weak_ptr<int> watchFirst = first;
    // Moving the pointer in makes the view the only owner, so the weak pointer expires exactly
    // when the view lets go, here on replacement.
    view->setAttachment("box", std::move(first));
    EXPECT_EQ(*view->attachmentAs<int>("box"), 1);
    EXPECT_EQ(view->attachment("mask"), nullptr);

    view->setAttachment("box", std::make_shared<int>(2));
    EXPECT_TRUE(watchFirst.expired());
    // Watches through a weak pointer, as a shared one kept here would hold the attachment beyond
    // the view's end.
    std::weak_ptr<void> watchSecond = view->attachment("box");
    view.reset();
    EXPECT_TRUE(watchSecond.expired());
}

TEST(ViewAnimation, ModelChangesAtOncePresentationMovesOverTheDuration) {
    auto view = View::create(Rect(0, 0, 100, 100));
    std::vector<bool> completions;
    // The block runs inside animate(), as the model values read right after the call show. Just
    // the completion waits for the clock.
    View::animate(
        1.0,
        [&] {
            view->setFrame(Rect(100, 0, 100, 100));
            view->setAlpha(0);
        },
        [&](bool finished) { completions.push_back(finished); });

    EXPECT_EQ(view->frame(), Rect(100, 0, 100, 100));
    EXPECT_EQ(view->alpha(), 0);
    EXPECT_EQ(view->presentation().frame(), Rect(0, 0, 100, 100));
    EXPECT_EQ(view->presentation().alpha, 1);

    manualLoop().advance(0.25);
    // Progress is linear. The centre goes from 50 to 150, so a quarter of the way is 75, while
    // alpha has dropped from 1 to 0.75.
    EXPECT_NEAR(view->presentation().center.x, 75, 1e-9);
    EXPECT_NEAR(view->presentation().alpha, 0.75, 1e-9);
    EXPECT_TRUE(completions.empty());

    // This brings the clock to 0.99 s, just short of the end, so the completion must still be
    // waiting.
    manualLoop().advance(0.74);
    EXPECT_TRUE(completions.empty());
    manualLoop().advance(0.01);
    EXPECT_EQ(completions, std::vector<bool>{true});
    EXPECT_EQ(view->presentation().frame(), Rect(100, 0, 100, 100));
    EXPECT_EQ(view->presentation().alpha, 0);
}

TEST(ViewAnimation, ANewerAnimationTakesOverFromWhereTheOlderOneIs) {
    auto view = View::create(Rect(0, 0, 10, 10));  // centre x 5
    std::vector<std::string> done;
    View::animate(1.0, [&] { view->setCenter({105, 5}); }, [&](bool finished) { done.push_back(finished ? "first" : "first?"); });
    manualLoop().advance(0.5);
    View::animate(1.0, [&] { view->setCenter({5, 5}); }, [&](bool finished) { done.push_back(finished ? "second" : "second?"); });
    // Halfway from 5 to 105 the view shows 55, and the second animation starts there. Starting
    // from the model value would make it jump to 105.
    EXPECT_NEAR(view->presentation().center.x, 55, 1e-9);

    manualLoop().advance(0.5);  // the older one's end: its completion runs, the newer one goes on
    EXPECT_EQ(done, std::vector<std::string>{"first"});
    // Half of the way from 55 back to 5. The older animation's end must not write its own target
    // over this.
    EXPECT_NEAR(view->presentation().center.x, 30, 1e-9);

    manualLoop().advance(0.5);
    EXPECT_EQ(done, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(view->presentation().center.x, 5);
}

TEST(ViewAnimation, ZeroAndInvalidDurationsCompleteOnTheNextTask) {
    // NaN fails every ordered comparison, so a check for durations of zero or less alone would let
    // it through.
    for (double duration : {0.0, -1.0, std::nan("")}) {
        auto view = View::create(Rect(0, 0, 10, 10));
        int completions = 0;
        // An unfinished completion adds 100, so a total of 1 proves both a single call and a true
        // flag.
        View::animate(duration, [&] { view->setAlpha(0.5); }, [&](bool finished) { completions += finished ? 1 : 100; });
        EXPECT_EQ(view->presentation().alpha, 0.5) << duration;
        EXPECT_EQ(completions, 0) << "never from inside animate()";
        manualLoop().runUntilIdle();
        EXPECT_EQ(completions, 1) << duration;
    }
}

TEST(ViewAnimation, ChangesOutsideABlockAreImmediate) {
    auto view = View::create(Rect(0, 0, 10, 10));
    // The empty block ends before the alpha is set, so this shows that the animation's settings do
    // not leak into later changes.
    View::animate(1.0, [] {});
    view->setAlpha(0.2);
    EXPECT_EQ(view->presentation().alpha, 0.2);
    view->setAlpha(7);
    EXPECT_EQ(view->alpha(), 1) << "alpha is clamped to 0...1";
}

}  // namespace
