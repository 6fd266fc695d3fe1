/*
 * Models an alert that counts as visible for as long as it is in the application's alert list.
 * show() puts it there, and tap() reports the chosen button to the delegate and then takes it out.
 * The list shares ownership of a shown alert, while the alert holds its delegate weakly, so a
 * delegate that is gone is skipped and the alert still closes.
 */
#include <tirel/platform/uikit/AlertView.h>

#include <algorithm>

#include <tirel/platform/Platform.h>
#include <tirel/platform/foundation/StallMonitor.h>
#include <tirel/platform/uikit/Application.h>

namespace tirel::platform {

std::shared_ptr<AlertView> AlertView::create(std::optional<std::string> title, std::optional<std::string> message,
                                             std::weak_ptr<AlertViewDelegate> delegate,
                                             std::optional<std::string> cancelButtonTitle,
                                             std::vector<std::string> otherButtonTitles) {
    return std::make_shared<AlertView>(Passkey(), std::move(title), std::move(message), std::move(delegate),
                                       std::move(cancelButtonTitle), std::move(otherButtonTitles));
}

AlertView::AlertView(Passkey, std::optional<std::string> title, std::optional<std::string> message,
                     std::weak_ptr<AlertViewDelegate> delegate, std::optional<std::string> cancelButtonTitle,
                     std::vector<std::string> otherButtonTitles)
    : title_(std::move(title)),
      message_(std::move(message)),
      delegate_(std::move(delegate)),
      hasCancelButton_(cancelButtonTitle.has_value()) {
    // The cancel button, when there is one, takes index 0 and moves the others up: two other
    // titles get 1 and 2 with it, 0 and 1 without.
    if (cancelButtonTitle) buttonTitles_.push_back(std::move(*cancelButtonTitle));
    for (auto& buttonTitle : otherButtonTitles) buttonTitles_.push_back(std::move(buttonTitle));
}

std::optional<std::string> AlertView::buttonTitleAtIndex(long index) const {
    if (index < 0 || index >= numberOfButtons()) return std::nullopt;
    return buttonTitles_[static_cast<size_t>(index)];
}

void AlertView::show() { platform_.get().application().showAlert(shared_from_this()); }

bool AlertView::isVisible() const {
    const auto& alerts = platform_.get().application().alerts();
    return std::any_of(alerts.begin(), alerts.end(), [this](const auto& alert) { return alert.get() == this; });
}

bool AlertView::tap(long index) {
    // A second tap after the dismissal ends here and does not reach the delegate again.
    if (!isVisible() || index < 0 || index >= numberOfButtons()) return false;
    // The application's list may hold the last reference; keep the alert until the tap is over.
    auto self = shared_from_this();
    if (auto delegate = this->delegate()) {
        const auto timed = StallMonitor::Entry::into(platform_.get().runLoop(), *delegate, "clickedButtonAtIndex");
        delegate->clickedButtonAtIndex(*this, index);
    }
    // Comes after the callback, so the delegate still finds the alert visible. Calling show() on
    // this same alert from the callback has no lasting effect: it is already listed, and is
    // removed here.
    platform_.get().application().dismissAlert(this);
    return true;
}

}  // namespace tirel::platform
