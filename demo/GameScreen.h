#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tirel/platform/uikit/ViewController.h>

namespace tirel::platform {
class Button;
class Label;
}  // namespace tirel::platform

namespace tirel::demo {

// The game's own screen, the root of its window: the game's title, who plays (the player's
// open id after a login, "not logged in" before), the coin balance, a status line with the
// last thing that happened, and the buttons a host adds (the desktop window's flows and its
// log-out button), in a grid as wide as the screen allows: two columns in portrait, four in
// landscape, laid out again when the device turns. Held by shared_ptr like every controller;
// run-loop thread only.
class GameScreen : public platform::ViewController {
public:
    void viewDidLoad() override;
    void viewWillTransitionToSize(platform::Size size) override;

    // Nothing: no player is logged in.
    void setPlayer(const std::optional<std::string>& openId);
    void setCoins(long coins);
    void setStatus(const std::string& text);

    // A button at the end of the grid; `action` runs when it is tapped.
    std::shared_ptr<platform::Button> addButton(const std::string& title, std::function<void()> action);
    // Takes the buttons added off the screen.
    void removeButtons();
    const std::vector<std::shared_ptr<platform::Button>>& buttons() const { return buttons_; }

    const std::shared_ptr<platform::Label>& playerLabel() const { return player_; }
    const std::shared_ptr<platform::Label>& coinsLabel() const { return coins_; }
    const std::shared_ptr<platform::Label>& statusLabel() const { return status_; }

private:
    void layout();

    std::shared_ptr<platform::Label> title_;
    std::shared_ptr<platform::Label> player_;
    std::shared_ptr<platform::Label> coins_;
    std::shared_ptr<platform::Label> status_;
    std::vector<std::shared_ptr<platform::Button>> buttons_;
};

}  // namespace tirel::demo
