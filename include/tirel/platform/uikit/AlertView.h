#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tirel/export.h>
#include <tirel/platform/PlatformBinding.h>

namespace tirel::platform {

class AlertView;

// Told which button of an alert was tapped. Run-loop thread only.
class TIREL_EXPORT AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    // The button at `index` was tapped (0 the cancel button, then the others in order).
    virtual void clickedButtonAtIndex(AlertView& alertView, long index) = 0;
};

// A modal alert: a title, a message and buttons. The cancel button, when there is one, has
// index 0 and the other buttons follow in order; without one they start at 0. show() puts the
// alert on the application's list of alerts on screen, which holds it until a tap dismisses
// it. The delegate is held weakly. Created only through create(), so always held by
// shared_ptr. Run-loop thread only.
class TIREL_EXPORT AlertView : public std::enable_shared_from_this<AlertView> {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    // An alert with a title, a message, its delegate (held weakly) and its buttons' titles.
    static std::shared_ptr<AlertView> create(std::optional<std::string> title, std::optional<std::string> message,
                                             std::weak_ptr<AlertViewDelegate> delegate,
                                             std::optional<std::string> cancelButtonTitle,
                                             std::vector<std::string> otherButtonTitles = {});
    // For create() only.
    AlertView(Passkey, std::optional<std::string> title, std::optional<std::string> message,
              std::weak_ptr<AlertViewDelegate> delegate, std::optional<std::string> cancelButtonTitle,
              std::vector<std::string> otherButtonTitles);

    // The texts and the delegate.
    const std::optional<std::string>& title() const { return title_; }
    const std::optional<std::string>& message() const { return message_; }
    std::shared_ptr<AlertViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<AlertViewDelegate> delegate) { delegate_ = std::move(delegate); }

    // The cancel button and the others.
    long numberOfButtons() const { return static_cast<long>(buttonTitles_.size()); }
    // -1 when the alert has no cancel button.
    long cancelButtonIndex() const { return hasCancelButton_ ? 0 : -1; }
    // Nothing for an index that names no button.
    std::optional<std::string> buttonTitleAtIndex(long index) const;

    // The platform whose application shows the alert; by default the installed one. The
    // system gives the alerts it makes its own platform, held (the application holds alerts).
    const PlatformBinding& platform() const { return platform_; }
    void setPlatform(PlatformBinding platform) { platform_ = std::move(platform); }

    // Puts the alert on screen (once).
    void show();
    bool isVisible() const;
    // The user taps a button of the alert on screen: the delegate is told the index, then the
    // alert is dismissed. Returns false, and does nothing, when the alert is not on screen or
    // the index names no button.
    bool tap(long index);

private:
    PlatformBinding platform_;
    std::optional<std::string> title_;
    std::optional<std::string> message_;
    std::weak_ptr<AlertViewDelegate> delegate_;
    bool hasCancelButton_;
    std::vector<std::string> buttonTitles_;
};

}  // namespace tirel::platform
