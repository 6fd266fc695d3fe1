/*
 * Produces one page in two ways, as a view tree and as direct cairo calls. Both take their
 * rectangles from boxes() and their texts from labelText(), so a change there reaches both, but
 * the label positions are written out in each and must be changed together.
 */
#include "bench/support/InterfacePage.h"

#include <cairo.h>

#include <string>
#include <vector>

#include <tirel/platform/uikit/Color.h>
#include <tirel/platform/uikit/View.h>

#include <tirel/platform/uikit/Label.h>
#include <tirel/platform/uikit/Renderer.h>

namespace tirel::bench {

namespace {

using platform::Color;
using platform::Rect;

struct Box {
    Rect frame;
    Color color;
};

// The rectangles of the interface, in points; the first is the page itself.
std::vector<Box> boxes() {
    std::vector<Box> out = {{Rect(0, 0, 320, 568), {0.95, 0.95, 0.96, 1}}, {Rect(0, 0, 320, 64), {0.1, 0.45, 0.9, 1}}};
    // Tops run from 88 to 448 in steps of 72. The last box ends at 504, so the button at 500,
    // added later, covers its lowest 4 points.
    for (int i = 0; i < 6; ++i) out.push_back({Rect(16, 88 + i * 72, 288, 56), {1, 1, 1, 1}});
    out.push_back({Rect(16, 500, 288, 44), {0.1, 0.45, 0.9, 1}});
    return out;
}

std::string labelText(int i) { return "商品 " + std::to_string(i + 1) + " · 6.00 元"; }

}  // namespace

std::shared_ptr<platform::View> interfacePage() {
    auto root = platform::View::create(Rect(0, 0, kPageSize.width, kPageSize.height));
    const auto all = boxes();
    root->setBackgroundColor(all[0].color);
    // Starts at 1 because the first box is the root's own background.
    for (size_t i = 1; i < all.size(); ++i) {
        auto view = platform::View::create(all[i].frame);
        view->setBackgroundColor(all[i].color);
        root->addSubview(view);
    }
    for (int i = 0; i < 6; ++i) {
        // Each label sits 16 points in from its box's left edge and 12 from its top.
        auto label = platform::Label::create(Rect(32, 100 + i * 72, 256, 32));
        label->setText(labelText(i));
        root->addSubview(label);
    }
    return root;
}

void drawInterfacePageBare(cairo_t* cr) {
    cairo_save(cr);
    cairo_scale(cr, kPageScale, kPageScale);
    for (const Box& box : boxes()) {
        cairo_set_source_rgba(cr, box.color.red, box.color.green, box.color.blue, box.color.alpha);
        cairo_rectangle(cr, box.frame.x(), box.frame.y(), box.frame.width(), box.frame.height());
        cairo_fill(cr);
    }
    cairo_select_font_face(cr, platform::Renderer::kFontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 17);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    for (int i = 0; i < 6; ++i) {
        // cairo places text by its baseline, not its top: 122 is 22 points below the top of the
        // first label's frame.
        cairo_move_to(cr, 32, 122 + i * 72);
        cairo_show_text(cr, labelText(i).c_str());
    }
    cairo_restore(cr);
}

}  // namespace tirel::bench
