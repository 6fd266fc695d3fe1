/*
 * Builds the game's screen from labels and tappable buttons, and places them by hand from the
 * view's bounds. The labels are made when the view loads, so the setters ask for the view first
 * and can be called before the screen is shown. Adding a button or changing the size runs the same
 * layout again, which works out all frames afresh.
 */
#include "GameScreen.h"

#include <algorithm>
#include <cstdint>

#include <tirel/platform/uikit/Button.h>
#include <tirel/platform/uikit/Image.h>
#include <tirel/platform/uikit/Label.h>
#include <tirel/platform/uikit/View.h>

namespace tirel::demo {

namespace {

constexpr platform::Color kBackground{0.1, 0.16, 0.22, 1};
constexpr double kMargin = 16, kGap = 8, kButtonHeight = 34, kRowGap = 6, kButtonWidth = 128;

// One pixel is enough for a plain colour, as the button's background fills its area.
std::optional<platform::Image> solid(uint32_t argb) { return platform::Image::fromPixels(1, 1, 1, {argb}); }

std::shared_ptr<platform::Label> label(double size, platform::Color colour, platform::Label::Alignment alignment) {
    auto made = platform::Label::create();
    made->setFontSize(size);
    made->setTextColor(colour);
    made->setTextAlignment(alignment);
    // addButton() lays a label over the whole button, and the tap has to reach the button beneath.
    made->setUserInteractionEnabled(false);
    return made;
}

}  // namespace

void GameScreen::viewDidLoad() {
    auto root = view();
    root->setBackgroundColor(kBackground);
    title_ = label(26, platform::Color::white(), platform::Label::Alignment::center);
    title_->setText("Tirel Demo");
    player_ = label(15, platform::Color{0.85, 0.9, 1, 1}, platform::Label::Alignment::left);
    coins_ = label(15, platform::Color{1, 0.82, 0.3, 1}, platform::Label::Alignment::right);
    status_ = label(13, platform::Color::white(0.8), platform::Label::Alignment::center);
    for (const auto& part : {title_, player_, coins_, status_}) root->addSubview(part);
    setPlayer(std::nullopt);
    setCoins(0);
    layout();
}

void GameScreen::viewWillTransitionToSize(platform::Size size) {
    // layout() reads the view's own bounds, not `size`, so they must hold the new size by the time
    // it runs.
    ViewController::viewWillTransitionToSize(size);
    layout();
}

void GameScreen::setPlayer(const std::optional<std::string>& openId) {
    // Asking for the view loads it if need be, which runs viewDidLoad() and creates the labels;
    // before that player_ is null.
    view();
    player_->setText(openId ? "player " + *openId : std::string("not logged in"));
}

void GameScreen::setCoins(long coins) {
    view();
    coins_->setText(std::to_string(coins) + " coins");
}

void GameScreen::setStatus(const std::string& text) {
    view();
    status_->setText(text);
}

std::shared_ptr<platform::Button> GameScreen::addButton(const std::string& title, std::function<void()> action) {
    auto button = platform::Button::create();
    button->setBackgroundImage(solid(0xff2f6f9fu), platform::Button::State::normal);
    button->setBackgroundImage(solid(0xff1d4a6bu), platform::Button::State::highlighted);
    auto text = label(14, platform::Color::white(), platform::Label::Alignment::center);
    text->setText(title);
    button->addSubview(text);
    button->addTarget(std::move(action));
    view()->addSubview(button);
    buttons_.push_back(button);
    layout();
    return button;
}

void GameScreen::removeButtons() {
    for (const auto& button : buttons_) button->removeFromSuperview();
    buttons_.clear();
}

void GameScreen::layout() {
    const platform::Rect bounds = view()->bounds();
    const double width = bounds.width(), inner = width - 2 * kMargin;
    const bool wide = width > bounds.height();
    // In landscape the title ends at 8 + 34 = 42 and the next row starts at 44; in portrait it
    // ends at 58 and the row starts at 64.
    title_->setFrame({0, wide ? 8.0 : 24.0, width, 34});
    const double info = wide ? 44 : 64;
    player_->setFrame({kMargin, info, inner / 2, 22});
    coins_->setFrame({kMargin + inner / 2, info, inner / 2, 22});
    status_->setFrame({kMargin, bounds.height() - 34, inner, 24});
    // A gap is added to the inner width because the last column needs none. At width 375, 351 /
    // 136 gives 2 columns of 167.5; at 667, 643 / 136 gives 4 of 152.75. The lower limit of 1
    // keeps a very narrow view from dividing by zero below.
    const auto columns = static_cast<size_t>(std::max(1.0, (inner + kGap) / (kButtonWidth + kGap)));
    const double buttonWidth = (inner - kGap * static_cast<double>(columns - 1)) / static_cast<double>(columns);
    const double top = info + 34;
    for (size_t i = 0; i < buttons_.size(); ++i) {
        // With two columns, button 5 lands in column 1 of row 2, 80 below the top of the grid.
        const double x = kMargin + static_cast<double>(i % columns) * (buttonWidth + kGap);
        const double y = top + static_cast<double>(i / columns) * (kButtonHeight + kRowGap);
        buttons_[i]->setFrame({x, y, buttonWidth, kButtonHeight});
        for (const auto& part : buttons_[i]->subviews()) part->setFrame({0, 0, buttonWidth, kButtonHeight});
    }
}

}  // namespace tirel::demo
