/*
 * Reduces a stack of view trees to one 64-bit number by feeding the screen size, the layer count
 * and then the views, parents before children, into a running hash. The order of feeding matters
 * as much as the values, so swapping two siblings changes the result. Addresses of views, types
 * and pixels are hashed as they stand, which makes a digest comparable only with others made in
 * the same process.
 */
#include "platform/gtk/SceneFingerprint.h"

#include <string_view>
#include <typeinfo>

#include <tirel/platform/uikit/ActivityIndicatorView.h>
#include <tirel/platform/uikit/Button.h>
#include <tirel/platform/uikit/Image.h>
#include <tirel/platform/uikit/ImageView.h>
#include <tirel/platform/uikit/Label.h>
#include <tirel/platform/uikit/View.h>

namespace tirel::platform {

namespace {

// FNV-1a over the bytes of the values fed in.
class Digest {
public:
    void bytes(const void* data, size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) value_ = (value_ ^ p[i]) * 0x100000001b3ull;
    }
    void number(double v) {
        if (v == 0) v = 0;  // -0 and 0 draw alike
        bytes(&v, sizeof v);
    }
    void flag(bool v) { bytes(&v, sizeof v); }
    void pointer(const void* p) { bytes(&p, sizeof p); }
    void text(std::string_view t) {
        // The length goes first so that a text cannot run into the bytes fed after it.
        number(static_cast<double>(t.size()));
        bytes(t.data(), t.size());
    }
    void color(const std::optional<Color>& c) {
        // The flag tells a missing colour from one that is present, whatever its components are.
        flag(c.has_value());
        if (!c) return;
        number(c->red), number(c->green), number(c->blue), number(c->alpha);
    }
    // An image by identity: copies of an Image share their pixels, a new picture has new ones.
    void image(const std::optional<Image>& image) {
        pointer(image ? image->pixels().data() : nullptr);
        number(image ? image->scale() : 0);
    }
    uint64_t value() const { return value_; }

private:
    uint64_t value_ = 0xcbf29ce484222325ull;
};

void digestTree(Digest& d, const View& view) {
    d.pointer(&view);
    // typeid on a reference gives the dynamic type, so the kind of view counts even where the
    // other values agree.
    d.pointer(&typeid(view));
    d.flag(view.isHidden());
    // A hidden view ends here with its whole subtree, so changes beneath it leave the digest alone
    // until it is shown.
    if (view.isHidden()) return;
    const View::Presentation p = view.presentation();
    d.number(p.bounds.x()), d.number(p.bounds.y()), d.number(p.bounds.width()), d.number(p.bounds.height());
    d.number(p.center.x), d.number(p.center.y);
    const AffineTransform& t = p.transform;
    d.number(t.a), d.number(t.b), d.number(t.c), d.number(t.d), d.number(t.tx), d.number(t.ty);
    d.number(p.alpha);
    d.color(view.backgroundColor());
    d.number(view.cornerRadius());
    d.flag(view.clipsToBounds());
    if (const auto* label = dynamic_cast<const Label*>(&view)) {
        d.text(label->text());
        d.number(label->fontSize());
        d.color(label->textColor());
        d.number(static_cast<double>(label->textAlignment()));
    } else if (const auto* image = dynamic_cast<const ImageView*>(&view)) {
        d.image(image->image());
    } else if (const auto* button = dynamic_cast<const Button*>(&view)) {
        d.image(button->currentBackgroundImage());
    } else if (const auto* spinner = dynamic_cast<const ActivityIndicatorView*>(&view)) {
        d.flag(spinner->isAnimating());
        d.number(static_cast<double>(spinner->style()));
    }
    // The count marks where a subtree ends. Without it, a parent holding A with child B would feed
    // the same sequence as one holding A and B side by side.
    d.number(static_cast<double>(view.subviews().size()));
    for (const auto& subview : view.subviews()) digestTree(d, *subview);
}

}  // namespace

uint64_t SceneFingerprint::of(const std::vector<std::shared_ptr<View>>& layers, Size screen) {
    Digest d;
    d.number(screen.width), d.number(screen.height);
    d.number(static_cast<double>(layers.size()));
    for (const auto& layer : layers) {
        // Layout can still move views, so it has to settle before this layer's values are read.
        layer->layoutIfNeeded();
        digestTree(d, *layer);
    }
    return d.value();
}

}  // namespace tirel::platform
