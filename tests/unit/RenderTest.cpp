// Rendering view trees to pictures: sizes, colours, opacity, corners, transforms, images,
// text and what an animation shows in flight. Pixels are read back from the PNG bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <tirel/platform/uikit/ActivityIndicatorView.h>
#include <tirel/platform/uikit/Image.h>
#include <tirel/platform/uikit/ImageView.h>
#include <tirel/platform/uikit/Label.h>
#include <tirel/platform/uikit/Renderer.h>
#include <tirel/platform/uikit/View.h>
#include <tirel/platform/uikit/Window.h>
#include "tests/support/TestPlatform.h"

namespace {

using namespace tirel::platform;
using tirel::testing::manualLoop;

// Components run from 0 to 1 in the order red, green, blue, alpha. Red and blue share no colour
// channel, so taking one for the other fails expectColor in two of them.
constexpr Color kRed{1, 0, 0, 1};
constexpr Color kBlue{0, 0, 1, 1};

// Passing std::nullopt gives a view without a background, which paints nothing itself but can
// still clip or fade its subviews. The frame is in the coordinates of the view it is later added
// to.
std::shared_ptr<View> box(Rect frame, std::optional<Color> color) {
    auto view = View::create(frame);
    view->setBackgroundColor(color);
    return view;
}

// Renders and decodes the PNG, so that every check also goes through the encoder.
Image renderPng(View& view, Size size, double scale) {
    auto image = Renderer::render(view, size, scale);
    EXPECT_TRUE(image);
    // EXPECT_TRUE records the failure but does not leave the function, so a picture still has to
    // be returned. With a single pixel the caller can carry on without dereferencing an empty
    // optional.
    if (!image) return *Image::fromPixels(1, 1, 1, {0});
    auto png = image->pngData();
    EXPECT_TRUE(png);
    // The scale is handed to the decoder because at() multiplies by image.scale(). It has to be
    // the scale of the rendering, or every point would be looked up at the wrong pixel.
    auto decoded = png ? Image::fromPNG(*png, scale) : std::nullopt;
    EXPECT_TRUE(decoded);
    // If decoding fails, the undecoded picture is returned, so the colour checks that follow still
    // tell whether the drawing itself was right.
    return decoded ? *decoded : *image;
}

// The colour at a point given in points.
Color at(const Image& image, double x, double y) {
    // The cast cuts off the fraction: at scale 2, x = 49.6 becomes 99.2 and reads pixel 99. Where
    // there is no such pixel the check fails with the point's coordinates, and clear is returned
    // so that the test can go on.
    auto color = image.pixelAt(static_cast<int>(x * image.scale()), static_cast<int>(y * image.scale()));
    EXPECT_TRUE(color) << x << "," << y;
    return color.value_or(Color::clear());
}

// The tolerance of 0.02 is about five steps of an 8-bit channel (0.02 x 255 = 5.1). It leaves room
// for rounding, since a half can only be stored as 127 or 128, while a wrong blend still fails.
// `what` names the point in the failure message.
void expectColor(Color actual, Color expected, const std::string& what) {
    EXPECT_NEAR(actual.red, expected.red, 0.02) << what;
    EXPECT_NEAR(actual.green, expected.green, 0.02) << what;
    EXPECT_NEAR(actual.blue, expected.blue, 0.02) << what;
    EXPECT_NEAR(actual.alpha, expected.alpha, 0.02) << what;
}

TEST(Render, PixelSizeIsPointsTimesScaleRoundedUp) {
    struct Case {
        Size size;
        double scale;
        int width, height;  // 0: no picture
    };
    // 10.5 x 2 is exactly 21, while 10.2 x 1 is rounded up to 11, so a partly covered last pixel
    // is kept. A zero or negative side and a zero or NaN scale give no picture, and neither does a
    // width of 40000, although it is finite and positive.
    const std::vector<Case> cases = {
        {{320, 568}, 2, 640, 1136}, {{320, 568}, 3, 960, 1704}, {{10.5, 3}, 2, 21, 6}, {{10.2, 1}, 1, 11, 1},
        {{0, 10}, 2, 0, 0},         {{-5, 10}, 1, 0, 0},        {{10, 10}, 0, 0, 0},   {{10, 10}, std::nan(""), 0, 0},
        {{40000, 1}, 1, 0, 0},
    };
    for (const auto& c : cases) {
        auto view = box(Rect(0, 0, 5, 5), kRed);
        // This calls the renderer directly because renderPng counts a missing picture as a
        // failure, and here it is the expected result for half of the rows or more.
        auto image = Renderer::render(*view, c.size, c.scale);
        if (c.width == 0) {
            EXPECT_FALSE(image) << c.size.width << "x" << c.size.height << " @" << c.scale;
            continue;
        }
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), c.width);
        EXPECT_EQ(image->pixelHeight(), c.height);
        EXPECT_EQ(image->scale(), c.scale);
    }
}

TEST(Render, HalfTransparentBlackOverWhite) {
    auto root = box(Rect(0, 0, 100, 80), Color::white());
    root->addSubview(box(Rect(10, 10, 40, 30), Color::black(0.5)));
    // The canvas is 20 points wider than the root view, so the point (110, 40) lies in the picture
    // but in no view and has to stay clear.
    Image image = renderPng(*root, {120, 80}, 2);
    EXPECT_EQ(image.pixelWidth(), 240);
    EXPECT_EQ(image.pixelHeight(), 160);
    // Black at half opacity over white leaves 0.5 x 0 + 0.5 x 1 = 0.5 in each colour channel.
    // Alpha is 1 because the white below is opaque.
    expectColor(at(image, 30, 25), {0.5, 0.5, 0.5, 1}, "inside the box");
    expectColor(at(image, 5, 5), Color::white(), "beside the box");
    // The box ends at x = 50 and y = 40, so at scale 2 its last pixel is (99, 79). The point
    // (49.6, 39.6) falls on that pixel and (50.1, 40.1) on (100, 80), the first one past the
    // corner, so an edge that is off by one pixel fails one of the two checks.
    expectColor(at(image, 49.6, 39.6), {0.5, 0.5, 0.5, 1}, "the box's last pixel");
    expectColor(at(image, 50.1, 40.1), Color::white(), "just past the box");
    expectColor(at(image, 110, 40), Color::clear(), "outside every view");
}

TEST(Render, OpacityAppliesToAWholeSubtreeAtOnce) {
    // White at half opacity with an opaque black child: as one picture the child's area is
    // half black over red; drawn view by view it would be darker and pinker.
    auto root = box(Rect(0, 0, 100, 100), kRed);
    auto faded = box(Rect(0, 0, 100, 100), Color::white());
    faded->setAlpha(0.5);
    faded->addSubview(box(Rect(0, 0, 50, 100), Color::black()));
    root->addSubview(faded);
    Image image = renderPng(*root, {100, 100}, 1);
    // Inside the group the opaque black hides the white, and half of that over red is {0.5, 0, 0}.
    // Fading each view by itself would first give {1, 0.5, 0.5} for the white and then {0.5, 0.25,
    // 0.25} for the black, outside the tolerance.
    expectColor(at(image, 25, 50), {0.5, 0, 0, 1}, "child over red");
    expectColor(at(image, 75, 50), {1, 0.5, 0.5, 1}, "white over red");
}

TEST(Render, RoundedCornersClipWhenAskedAndAlwaysRoundTheBackground) {
    struct Case {
        const char* name;
        bool clips;
        Color corner;
    };
    // The blue child covers the top half with square corners, so the corner pixel shows whether
    // the clip was applied: white from the root when the child is cut, blue when it is not.
    for (const Case& c : std::vector<Case>{{"clipped", true, Color::white()}, {"not clipped", false, kBlue}}) {
        auto root = box(Rect(0, 0, 100, 100), Color::white());
        auto rounded = box(Rect(0, 0, 100, 100), kRed);
        rounded->setCornerRadius(20);
        rounded->setClipsToBounds(c.clips);
        rounded->addSubview(box(Rect(0, 0, 100, 50), kBlue));
        root->addSubview(rounded);
        Image image = renderPng(*root, {100, 100}, 2);
        // The corner's arc has its centre at (20, 20) and a radius of 20. The point (1, 1) is
        // about 26.9 away from that centre, so it lies well outside the rounded shape and clear of
        // its smoothed edge.
        expectColor(at(image, 1, 1), c.corner, std::string(c.name) + ": top left corner");
        expectColor(at(image, 50, 25), kBlue, std::string(c.name) + ": child");
        expectColor(at(image, 50, 75), kRed, std::string(c.name) + ": background");
    }

    // Without clipping the background alone is still rounded.
    auto root = box(Rect(0, 0, 100, 100), Color::white());
    auto rounded = box(Rect(0, 0, 100, 100), kRed);
    rounded->setCornerRadius(20);
    root->addSubview(rounded);
    Image image = renderPng(*root, {100, 100}, 1);
    // There is no subview here, so only the background can colour the corner. The arc's centre is
    // (80, 80), which puts (99, 99) outside the shape, while (99, 50) is on the straight part of
    // the right edge, between y = 20 and y = 80.
    expectColor(at(image, 99, 99), Color::white(), "bottom right corner");
    expectColor(at(image, 99, 50), kRed, "right edge");
}

TEST(Render, TransformsTurnAboutTheCentre) {
    // A 100 x 20 bar centred at (50, 50), turned a quarter: it stands upright.
    auto canvas = box(Rect(0, 0, 100, 100), Color::white());
    auto bar = box(Rect(0, 40, 100, 20), kRed);
    bar->setTransform(AffineTransform::rotation(std::numbers::pi / 2));
    canvas->addSubview(bar);
    Image image = renderPng(*canvas, {100, 100}, 1);
    // Upright, the bar covers x from 40 to 60 and y from 0 to 100. Turning about the frame's
    // origin instead of its centre would move it away from these points.
    expectColor(at(image, 50, 5), kRed, "top of the upright bar");
    expectColor(at(image, 50, 95), kRed, "bottom of the upright bar");
    expectColor(at(image, 5, 50), Color::white(), "where the flat bar would be");

    // A window is drawn the same way: placed at its centre with its transform.
    auto window = Window::create(Rect(0, 0, 40, 20));
    window->setBackgroundColor(kBlue);
    window->addSubview(box(Rect(0, 0, 10, 20), kRed));  // its left end
    // Half a turn about the centre (20, 10) takes x to 40 - x, so the red strip from 0 to 10 lands
    // on 30 to 40. The window still fills the same 40 x 20 canvas.
    window->setTransform(AffineTransform::rotation(std::numbers::pi));
    Image turned = renderPng(*window, {40, 20}, 1);
    expectColor(at(turned, 35, 10), kRed, "left end now on the right");
    expectColor(at(turned, 5, 10), kBlue, "right end now on the left");

    // Singular transforms show nothing and spoil nothing.
    auto root = box(Rect(0, 0, 10, 10), Color::white());
    auto squashed = box(Rect(0, 0, 10, 10), kRed);
    // A horizontal scale of 0 leaves the view no width and its matrix no inverse. The blue view is
    // added after it to show that the drawing goes on normally from there.
    squashed->setTransform(AffineTransform::scale(0, 1));
    root->addSubview(squashed);
    root->addSubview(box(Rect(5, 5, 5, 5), kBlue));
    Image flat = renderPng(*root, {10, 10}, 1);
    expectColor(at(flat, 2, 2), Color::white(), "squashed view");
    expectColor(at(flat, 7, 7), kBlue, "the view drawn after it");
}

TEST(Render, HiddenViewsAndTheirSubviewsAreSkipped) {
    auto root = box(Rect(0, 0, 20, 20), Color::white());
    auto hidden = box(Rect(0, 0, 10, 20), kRed);
    hidden->setHidden(true);
    hidden->addSubview(box(Rect(0, 0, 10, 10), kBlue));
    root->addSubview(hidden);
    auto transparent = box(Rect(10, 0, 10, 20), kRed);
    transparent->setAlpha(0);
    root->addSubview(transparent);
    Image image = renderPng(*root, {20, 20}, 1);
    // The point (5, 5) is in the hidden view and in its subview, which is not hidden itself. (5,
    // 15) is in the hidden view alone, and (15, 10) is in the view whose alpha is 0. The root's
    // white has to show at all three.
    for (Point p : {Point{5, 5}, Point{5, 15}, Point{15, 10}}) expectColor(at(image, p.x, p.y), Color::white(), "skipped");
}

TEST(Render, AnimationsAreDrawnWhereThePresentationIs) {
    auto root = box(Rect(0, 0, 100, 10), Color::white());
    auto mover = box(Rect(0, 0, 10, 10), kRed);
    root->addSubview(mover);
    View::animate(1.0, [&] { mover->setFrame(Rect(90, 0, 10, 10)); });
    // Half of the one-second animation passes on the manual clock, so no real waiting is involved.
    // Midway between 0 and 90 the left edge is at 45 and the view covers 45 to 55, which includes
    // x = 50. The frame set in the block, 90 to 100, must still look empty.
    manualLoop().advance(0.5);
    Image image = renderPng(*root, {100, 10}, 1);
    expectColor(at(image, 50, 5), kRed, "halfway");
    expectColor(at(image, 95, 5), Color::white(), "not yet at the end");
}

TEST(Render, ImagesStretchToTheBounds) {
    // 2 x 2: red, green / blue, white; shown 40 x 40 at (10, 10).
    auto picture = Image::fromPixels(2, 2, 1, {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff});
    auto root = box(Rect(0, 0, 60, 60), Color::black());
    auto imageView = ImageView::create(Rect(10, 10, 40, 40));
    imageView->setImage(picture);
    root->addSubview(imageView);
    // Each source pixel is stretched over 20 points, with centres at 20 and 40 in the canvas. The
    // samples at 15 and 45 lie on the outer side of those centres, so blending between
    // neighbouring pixels does not affect them.
    Image image = renderPng(*root, {60, 60}, 2);
    expectColor(at(image, 15, 15), kRed, "top left");
    expectColor(at(image, 45, 15), {0, 1, 0, 1}, "top right");
    expectColor(at(image, 15, 45), kBlue, "bottom left");
    expectColor(at(image, 45, 45), Color::white(), "bottom right");
    expectColor(at(image, 5, 5), Color::black(), "outside the image view");
}

// Columns of `image` (in pixels) that hold a pixel differing from the background.
std::pair<int, int> inkColumns(const Image& image, Color background) {
    // Both stay -1 when no column differs, which callers use to tell an empty picture from one
    // with something drawn in it.
    int first = -1, last = -1;
    for (int x = 0; x < image.pixelWidth(); ++x) {
        for (int y = 0; y < image.pixelHeight(); ++y) {
            Color c = *image.pixelAt(x, y);
            // Only red and green are compared, so pure blue on black does not count. The two
            // differences have to add up to more than 0.2, which passes over the faintest smoothed
            // edges: a grey of 0.1 on black does not count, one of 0.15 does.
            if (std::fabs(c.red - background.red) + std::fabs(c.green - background.green) > 0.2) {
                // Columns are visited from left to right, so `first` is set once and `last` is
                // overwritten by each later match. One differing pixel settles a column, and the
                // break leaves only the inner loop.
                if (first < 0) first = x;
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

// The label fills the root's whole width and the scale is 1, so a column number from inkColumns is
// also a position in points between 0 and 199.
Image renderLabel(const std::string& text, Label::Alignment alignment) {
    auto root = box(Rect(0, 0, 200, 40), Color::black());
    auto label = Label::create(Rect(0, 0, 200, 40));
    label->setText(text);
    label->setFontSize(16);
    label->setTextColor(Color::white());
    label->setTextAlignment(alignment);
    root->addSubview(label);
    return renderPng(*root, {200, 40}, 1);
}

TEST(Render, LabelsAlignTheirText) {
    auto [leftFirst, leftLast] = inkColumns(renderLabel("Pay", Label::Alignment::left), Color::black());
    auto [midFirst, midLast] = inkColumns(renderLabel("Pay", Label::Alignment::center), Color::black());
    auto [rightFirst, rightLast] = inkColumns(renderLabel("Pay", Label::Alignment::right), Color::black());
    // This has to come first and stop the test: with nothing drawn leftFirst would be -1, which
    // would pass the check for less than 4.
    ASSERT_GE(leftFirst, 0) << "some text is drawn";
    EXPECT_LT(leftFirst, 4);
    EXPECT_GT(rightLast, 195);
    // The middle of the ink should be near 200 / 2 = 100. The 4 points allow for the blank space a
    // font leaves beside its letters. The same text should also have the same ink width at either
    // edge, give or take a column of rounding.
    EXPECT_NEAR((midFirst + midLast) / 2.0, 100, 4);
    EXPECT_NEAR(leftLast - leftFirst, rightLast - rightFirst, 1);
}

TEST(Render, ChineseLabelsDrawTheirOwnGlyphs) {
    // Missing glyphs would all be the same box: different characters must differ.
    Image loading = renderLabel("加载中", Label::Alignment::left);
    // The same three characters in another order. If each were drawn as the same box, the two
    // pictures would be equal pixel for pixel.
    Image other = renderLabel("中载加", Label::Alignment::left);
    auto [first, last] = inkColumns(loading, Color::black());
    ASSERT_GE(first, 0);
    // Full-width characters are about as wide as the font size, so three take about 48 columns.
    // The limit of 30 leaves room for blank margins, and two glyphs of 16 could hardly pass it.
    EXPECT_GT(last - first, 30) << "three wide glyphs at 16 points";
    EXPECT_NE(loading.pixels(), other.pixels());

    // Invalid UTF-8 neither stops the drawing nor what comes after it.
    auto root = box(Rect(0, 0, 100, 40), Color::black());
    auto broken = Label::create(Rect(0, 0, 100, 20));
    // The bytes 0xff and 0xfe occur nowhere in valid UTF-8, so the text starts with two good
    // letters and ends in bytes that cannot be decoded.
    broken->setText("ab\xff\xfe");
    broken->setTextColor(Color::white());
    root->addSubview(broken);
    root->addSubview(box(Rect(0, 30, 10, 10), kRed));
    Image image = renderPng(*root, {100, 40}, 1);
    expectColor(at(image, 5, 35), kRed, "view after the label");
    EXPECT_GE(inkColumns(image, Color::black()).first, 0);
}

TEST(Render, SpinnersShowAGlyphOnlyWhileShown) {
    auto root = box(Rect(0, 0, 40, 40), Color::black());
    auto spinner = ActivityIndicatorView::create(ActivityIndicatorView::Style::whiteLarge);
    spinner->setCenter({20, 20});
    root->addSubview(spinner);
    Image stopped = renderPng(*root, {40, 40}, 1);
    EXPECT_EQ(inkColumns(stopped, Color::black()).first, -1);
    spinner->startAnimating();
    Image spinning = renderPng(*root, {40, 40}, 1);
    auto [first, last] = inkColumns(spinning, Color::black());
    // The ink has to lie within columns 2 to 38 of the 40, which shows that the glyph is complete
    // and not cut off at the canvas. It must also span more than 20 columns.
    EXPECT_GT(first, 1);
    EXPECT_LT(last, 39);
    EXPECT_GT(last - first, 20);
}

// A recording renderer keeps the drawing to make its pixels later, on another thread: those
// pixels are the ones a renderer of pixels draws, group opacity, clipped corners, turns,
// images and text included.
TEST(Render, ARecordedPictureHasThePixelsOfTheDrawing) {
    auto root = box(Rect(0, 0, 160, 120), Color::white());
    auto faded = box(Rect(10, 10, 80, 60), kRed);
    faded->setAlpha(0.5);
    faded->setCornerRadius(12);
    faded->setClipsToBounds(true);
    // This subview reaches 10 points past the left edge and 10 past the bottom of its container,
    // so the clip and its rounded bottom left corner take part in the comparison.
    faded->addSubview(box(Rect(-10, 30, 60, 40), kBlue));
    root->addSubview(faded);
    auto turned = box(Rect(100, 20, 50, 10), Color::black());
    // A fifth of pi is 36 degrees, so the bar's edges cross the pixel grid at a slant and their
    // smoothing has to match as well.
    turned->setTransform(AffineTransform::rotation(std::numbers::pi / 5));
    root->addSubview(turned);
    auto picture = ImageView::create(Rect(100, 60, 40, 40));
    // The lower two pixels are half-transparent blue and fully clear, so the recording must also
    // keep the image's own alpha.
    picture->setImage(*Image::fromPixels(2, 2, 1, {0xffff0000, 0xff00ff00, 0x800000ff, 0x00000000}));
    root->addSubview(picture);
    auto label = Label::create(Rect(10, 80, 140, 30));
    label->setText("支付 6.00 元 Pay");
    root->addSubview(label);

    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        const auto drawn = Renderer::render(*root, {160, 120}, scale);
        Renderer recorder({160, 120}, scale, Renderer::Output::picture);
        recorder.draw(*root);
        // Taking the picture ends the recorder's use: isValid() is false afterwards. It has to be
        // drawn into before this.
        auto recorded = recorder.takePicture();
        ASSERT_TRUE(drawn);
        ASSERT_TRUE(recorded);
        EXPECT_FALSE(recorder.isValid());
        std::optional<Image> made;
        // The join comes straight after the start, so `made` is written in full before this thread
        // reads it and needs no lock.
        std::thread([&] { made = recorded->image(); }).join();
        ASSERT_TRUE(made);
        EXPECT_EQ(made->pixelWidth(), drawn->pixelWidth());
        EXPECT_EQ(made->scale(), scale);
        // The pixels must be exactly equal, with no tolerance, because both ways have to end in
        // the same drawing. Comparing inside EXPECT_TRUE keeps a failure from printing both pixel
        // arrays.
        EXPECT_TRUE(made->pixels() == drawn->pixels());
    }
    Renderer pixels({10, 10}, 1);
    EXPECT_FALSE(pixels.takePicture()) << "a renderer of pixels has no picture to give";
}

TEST(Render, DrawRunsThePendingLayoutFirst) {
    // Content made in layoutSubviews, as views that build their subviews lazily do.
    struct LazyView : View {
        using View::View;
        // Layout can run more than once, and the check for existing subviews keeps a second pass
        // from adding another box.
        void layoutSubviews() override {
            if (subviews().empty()) addSubview(box(Rect(0, 0, 10, 10), kRed));
        }
    };
    // Nothing lays this view out before it is rendered, and it has no background, so the red can
    // only come from a layout run by the drawing itself.
    auto lazy = std::make_shared<LazyView>(Rect(0, 0, 10, 10));
    Image image = renderPng(*lazy, {10, 10}, 1);
    expectColor(at(image, 5, 5), kRed, "laid out, then drawn");
}

}  // namespace

// A screen split at the native views it holds (a page's widget): each stretch of the drawing
// order is drawn alone, the page and everything inside it in none, and what comes after the
// page in a turned, clipped, faded container keeps its place, clip and opacity.
TEST(Render, ALimitedDrawShowsOnlyItsStretchOfTheDrawingOrder) {
    constexpr Color kGreen{0, 1, 0, 1}, kWhite{1, 1, 1, 1};
    auto screen = box(Rect(0, 0, 100, 100), kBlue);
    screen->addSubview(box(Rect(0, 0, 20, 20), kRed));
    auto holder = box(Rect(20, 20, 60, 60), std::nullopt);  // a view of its own drawn before the page
    holder->setClipsToBounds(true);
    holder->setAlpha(0.5);
    auto page = box(Rect(0, 0, 60, 30), kGreen);
    page->addSubview(box(Rect(0, 0, 10, 10), kRed));  // inside the page: drawn by neither
    holder->addSubview(page);
    holder->addSubview(box(Rect(0, 30, 100, 30), kWhite));  // after the page; cut at the holder's edge
    screen->addSubview(holder);
    auto alert = box(Rect(40, 0, 20, 10), Color::black());  // a second layer, on top

    // Both ends are exclusive and a null end is open. The limit is set once, before the two draws,
    // because the drawing order runs on from the screen to the alert and one stretch can span
    // both.
    const auto drawn = [&](const View* after, const View* before) {
        Renderer renderer({100, 100}, 1);
        renderer.limitTo({after, before});
        renderer.draw(*screen);
        renderer.draw(*alert);
        return *renderer.takeImage();
    };
    // White at half opacity with nothing beneath keeps its full colour and has alpha 0.5. It
    // appears wherever the stretch starts after the page, which shows that the holder's opacity
    // and clip still apply although the holder comes before the page.
    const Color clear = Color::clear(), halfWhite{1, 1, 1, 0.5};
    struct Case {
        const char* name;
        const View* after;
        const View* before;
        Color blue, red, page, white, beyond, alertColour;  // at (50,90), (5,5), (30,25), (30,70), (90,70), (50,5)
    } cases[] = {
        {"below the page", nullptr, page.get(), kBlue, kRed, kBlue, kBlue, kBlue, kBlue},
        {"above the page", page.get(), nullptr, clear, clear, clear, halfWhite, clear, Color::black()},
        {"between the page and the alert", page.get(), alert.get(), clear, clear, clear, halfWhite, clear, clear},
        {"after the last view", alert.get(), nullptr, clear, clear, clear, clear, clear, clear},
    };
    for (const auto& c : cases) {
        const Image image = drawn(c.after, c.before);
        // In canvas coordinates the holder covers 20 to 80 both ways, and the white view fills its
        // lower half from y = 50. The white view would reach x = 120, but the clip ends it at 80,
        // so (30, 70) is white and (90, 70) is not.
        expectColor(at(image, 50, 90), c.blue, std::string(c.name) + ": the screen");
        expectColor(at(image, 5, 5), c.red, std::string(c.name) + ": the view before the page");
        expectColor(at(image, 30, 25), c.page, std::string(c.name) + ": the page and its subview");
        expectColor(at(image, 30, 70), c.white, std::string(c.name) + ": the view after the page");
        expectColor(at(image, 90, 70), c.beyond, std::string(c.name) + ": beyond the clipping holder");
        expectColor(at(image, 50, 5), c.alertColour, std::string(c.name) + ": the next layer");
    }
}
