#pragma once

#include <optional>
#include <string>

#include <tirel/export.h>

namespace tirel {

// The merchant's authorisation record: application identifier, partner identifier and
// redirect address, each possibly absent. A plain value type.
class TIREL_EXPORT ZobAuthInfo {
public:
    ZobAuthInfo() = default;
    // An authorisation for the application, the partner and the reply address.
    ZobAuthInfo(std::optional<std::string> appID, std::optional<std::string> pid,
                std::optional<std::string> redirectUri);

    // The authorisation's fields.
    const std::optional<std::string>& appID() const { return appID_; }
    void setAppID(std::optional<std::string> v) { appID_ = std::move(v); }
    const std::optional<std::string>& pid() const { return pid_; }
    void setPid(std::optional<std::string> v) { pid_ = std::move(v); }
    const std::optional<std::string>& redirectUri() const { return redirectUri_; }
    void setRedirectUri(std::optional<std::string> v) { redirectUri_ = std::move(v); }

    // The portal query: "thirdpartyId=A", "&redirectUri=R", "&pid=P", each only when its field
    // is present, values unencoded. Starts with "&" without an application identifier.
    std::string description() const;
    // The gateway query: "app_id=A", "&redirect_url=R", "&partner=P", in the same way.
    std::string wapDescription() const;

private:
    std::optional<std::string> appID_;
    std::optional<std::string> pid_;
    std::optional<std::string> redirectUri_;
};

}  // namespace tirel
