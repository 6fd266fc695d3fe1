/*
 * Turns the application's alert list into a view tree. layer() takes the last alert in the list,
 * and build() lays out a dimmed backdrop with a centred box for the title, the message and a row
 * of buttons. The tree is kept and built again when that alert or the screen size changes. A
 * button's action leads back to AlertView::tap(), which takes the alert off the list, so the next
 * layer() call shows the one beneath or returns null.
 */
#include <tirel/platform/uikit/AlertPresenter.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include <tirel/platform/uikit/AlertView.h>
#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/Button.h>
#include <tirel/platform/uikit/Image.h>
#include <tirel/platform/uikit/Label.h>
#include <tirel/platform/uikit/View.h>

namespace tirel::platform {

namespace {

constexpr double kPadding = 16;
constexpr double kTitleHeight = 24;
constexpr double kMessageHeight = 40;

// A one-pixel picture of an opaque grey, stretched over a button.
std::optional<Image> solid(uint8_t grey) {
    const uint32_t pixel = 0xff000000u | (uint32_t{grey} << 16) | (uint32_t{grey} << 8) | grey;
    return Image::fromPixels(1, 1, 1, {pixel});
}

std::shared_ptr<Label> text(Rect frame, const std::string& value, double size, Color colour) {
    auto label = Label::create(frame);
    label->setText(value);
    label->setFontSize(size);
    label->setTextColor(colour);
    label->setTextAlignment(Label::Alignment::center);
    // Lets a touch on the label fall through to the button it is laid over.
    label->setUserInteractionEnabled(false);
    return label;
}

}  // namespace

AlertPresenter::AlertPresenter(Application& application) : application_(application) {}

std::shared_ptr<View> AlertPresenter::layer() {
    const auto& alerts = application_.alerts();
    if (alerts.empty()) {
        shown_.reset();
        layer_.reset();
        return nullptr;
    }
    const Size screen = application_.mainScreen().bounds().size;
    // An alert that is gone locks to null here, so it cannot be mistaken for a new one made at the
    // same address.
    if (shown_.lock() != alerts.back() || builtFor_ != screen) {
        shown_ = alerts.back();
        builtFor_ = screen;
        layer_ = build(alerts.back(), screen);
    }
    return layer_;
}

std::shared_ptr<View> AlertPresenter::build(const std::shared_ptr<AlertView>& alert, Size screen) const {
    auto backdrop = View::create({0, 0, screen.width, screen.height});
    backdrop->setBackgroundColor(Color{0, 0, 0, 0.4});

    const long buttons = alert->numberOfButtons();
    // Comes to 96 without buttons; a row of them adds kButtonHeight.
    const double height = kPadding + kTitleHeight + kMessageHeight + kPadding + (buttons > 0 ? kButtonHeight : 0);
    const double width = std::min(kBoxWidth, screen.width);
    auto box = View::create({(screen.width - width) / 2, (screen.height - height) / 2, width, height});
    box->setBackgroundColor(Color{0.97, 0.97, 0.97, 1});
    box->setCornerRadius(10);
    box->setClipsToBounds(true);
    backdrop->addSubview(box);
    box->addSubview(text({0, kPadding, width, kTitleHeight}, alert->title().value_or(""), 17, Color::black()));
    box->addSubview(text({kPadding / 2, kPadding + kTitleHeight, width - kPadding, kMessageHeight},
                         alert->message().value_or(""), 13, Color{0.2, 0.2, 0.2, 1}));

    const double buttonWidth = buttons > 0 ? width / static_cast<double>(buttons) : 0;
    // The actions live in the tree that layer_ keeps, so a strong pointer would hold a dismissed
    // alert until the next layer() call.
    const std::weak_ptr<AlertView> weakAlert = alert;
    for (long i = 0; i < buttons; ++i) {
        // All but the last button are one unit narrower, which leaves the box's background showing
        // as a divider. In a box 200 wide, two buttons start at 0 and 100 and are 99 and 100 wide.
        auto button = Button::create({buttonWidth * static_cast<double>(i), height - kButtonHeight,
                                      buttonWidth - (i + 1 < buttons ? 1 : 0), kButtonHeight});
        button->setBackgroundImage(solid(0xe8), Button::State::normal);
        button->setBackgroundImage(solid(0xc8), Button::State::highlighted);
        button->setTag(static_cast<int>(i));
        button->addTarget([weakAlert, i] {
            if (auto shown = weakAlert.lock()) shown->tap(i);
        });
        button->addSubview(text({0, 0, button->bounds().width(), kButtonHeight},
                                alert->buttonTitleAtIndex(i).value_or(""), 17, Color{0.0, 0.45, 0.95, 1}));
        box->addSubview(button);
    }
    return backdrop;
}

}  // namespace tirel::platform
