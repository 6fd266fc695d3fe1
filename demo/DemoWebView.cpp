/*
 * Stands three centred labels in for a page that is not drawn. The constructor creates them empty,
 * showDocument() fills them from the document, address and scripts the base class holds, and
 * layoutSubviews() places them. The labels keep their texts until showDocument() is called again.
 */
#include "DemoWebView.h"

#include <string>

#include "SdkScreen.h"
#include <tirel/platform/uikit/Label.h>
#include <tirel/sandbox/OperatorPages.h>

namespace tirel::demo {

namespace {

// The text of the document's <title>; empty without one.
std::string titleOf(const std::string& html) {
    const size_t open = html.find("<title>");
    if (open == std::string::npos) return {};
    // 7 is the length of "<title>": in "<title>Pay</title>" the text starts at 7, the end tag at
    // 10, and "Pay" is returned.
    const size_t start = open + 7;
    const size_t close = html.find("</title>", start);
    return close == std::string::npos ? std::string() : html.substr(start, close - start);
}

std::shared_ptr<platform::Label> caption(double size, platform::Color colour) {
    auto label = platform::Label::create();
    label->setFontSize(size);
    label->setTextColor(colour);
    label->setTextAlignment(platform::Label::Alignment::center);
    return label;
}

}  // namespace

DemoWebView::DemoWebView()
    : title_(caption(20, platform::Color::black())),
      address_(caption(11, platform::Color{0.45, 0.45, 0.45, 1})),
      result_(caption(16, platform::Color{0.1, 0.45, 0.2, 1})) {
    setBackgroundColor(platform::Color::white());
    addSubview(title_);
    addSubview(address_);
    addSubview(result_);
}

std::shared_ptr<DemoWebView> DemoWebView::create() { return std::make_shared<DemoWebView>(); }

void DemoWebView::showDocument() {
    title_->setText(titleOf(documentHtml()));
    const std::string url = documentUrl().value_or("");
    // Without "?" or "#" the search gives npos, and substr then keeps the whole address.
    address_->setText(url.substr(0, url.find_first_of("?#")));
    std::string shown;
    // The last script with a success message wins; with none, `shown` stays empty and clears an
    // earlier result.
    for (const auto& script : scripts())
        if (const auto message = SdkScreen::successMessage(script)) shown = sandbox::OperatorPages::shownResult(*message);
    result_->setText(shown);
    setNeedsLayout();
}

void DemoWebView::layoutSubviews() {
    const double width = bounds().width();
    title_->setFrame({0, 24, width, 30});
    address_->setFrame({0, 58, width, 18});
    result_->setFrame({0, 96, width, 26});
}

}  // namespace tirel::demo
