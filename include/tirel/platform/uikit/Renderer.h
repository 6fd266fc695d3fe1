#pragma once

#include <memory>
#include <optional>

#include <tirel/export.h>
#include <tirel/platform/uikit/Geometry.h>
#include <tirel/platform/uikit/Image.h>
#include <tirel/platform/uikit/Picture.h>

namespace tirel::platform {

class View;

// Draws view trees with cairo onto a transparent canvas of a size in points at a scale in
// pixels per point (pixel sizes rounded up), and hands back the picture. Views are drawn as
// they are on screen: their presentation values (animations in flight included), background
// colours with alpha, rounded corners, clipping, the opacity of whole subtrees, images
// stretched to their bounds, label text in the WenQuanYi Micro Hei family (which has Chinese
// glyphs) and spinners as a glyph; hidden views and their subviews are skipped.
// A recording Renderer keeps the drawing as a Picture, whose pixels are made later (on another
// thread, if need be), so that drawing costs the run loop little more than walking the tree.
// Run-loop thread only (it reads the run loop's clock); one canvas per Renderer.
class TIREL_EXPORT Renderer {
public:
    // The font family of every text drawn (it has the Chinese glyphs the pages use).
    static constexpr const char* kFontFamily = "WenQuanYi Micro Hei";

    // What the canvas keeps: pixels at once, or a Picture made into pixels later.
    enum class Output { pixels, picture };

    // A canvas wider or taller than 32767 pixels, empty, or with a scale that is not positive
    // cannot be made: such a Renderer draws nothing and gives no image.
    Renderer(Size size, double scale, Output output = Output::pixels);
    ~Renderer();
    // Moves the canvas; the one moved from is not valid.
    Renderer(Renderer&&) noexcept;
    // Takes the other's canvas.
    Renderer& operator=(Renderer&&) noexcept;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Whether there is a canvas to draw on.
    bool isValid() const { return canvas_ != nullptr; }

    // Draws `view` and its subviews as they appear in the view's superview, whose origin is the
    // canvas's top left: placed at its centre, with its transform about that centre. Runs the
    // view tree's pending layout first, as a display pass would. Later draws go on top.
    void draw(View& view);

    // Limits later draws to a stretch of the drawing order (a view before its subviews, the
    // subviews back to front, one draw() after the other): the views after the whole subtree of
    // `after` (from the first view when null) and before `before` (to the last when null).
    // Neither of the two nor their subtrees are drawn; the transforms, clipping and opacity of
    // their ancestors still apply to what is. Nothing is drawn while `after` has not been
    // passed. For the layers of a screen that lie between native views (a page's widget).
    struct Span {
        const View* after = nullptr;   // draws begin after this view's subtree
        const View* before = nullptr;  // and end before this view
    };
    // Sets the stretch for the draws that follow.
    void limitTo(Span span);

    // The canvas so far, at the canvas's scale, handed over without a copy (a recording
    // renderer's made from its picture): the renderer is then no longer valid and draws
    // nothing more.
    std::optional<Image> takeImage();
    // The same for a recording renderer, as a Picture; nothing from a renderer of pixels.
    std::optional<Picture> takePicture();

    // Loads the font machinery and the label font, which the first text drawn would otherwise
    // wait for (milliseconds): for a host to call on a background thread at start-up. Any
    // thread; drawing meanwhile waits for it at worst.
    static void prepareFonts();

    // One view drawn onto a new canvas.
    static std::optional<Image> render(View& view, Size size, double scale);

private:
    struct Canvas;
    std::unique_ptr<Canvas> canvas_;
    double scale_ = 1;
    // limitTo's span and how far the draws so far have gone through it.
    std::optional<Span> span_;
    bool spanStarted_ = false;
    bool spanEnded_ = false;
};

}  // namespace tirel::platform
