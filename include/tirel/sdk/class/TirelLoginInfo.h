#pragma once

#include <optional>
#include <string>
#include <utility>

#include <tirel/export.h>

namespace tirel {

// The login record: the open id, token and timestamp of the last login, as the operator sent
// them. The login command of a hosted page and a successful automatic login fill it; nothing
// clears it, and it is kept in memory only. The game reads it after the login notification.
//
// The shared record (getInstance) lives for the rest of the process; tests may make their own.
// Run-loop thread only.
class TIREL_EXPORT TirelLoginInfo {
public:
    TirelLoginInfo() = default;
    TirelLoginInfo(const TirelLoginInfo&) = delete;
    TirelLoginInfo& operator=(const TirelLoginInfo&) = delete;

    // The shared record: created empty by the first call, thread-safely, never destroyed.
    static TirelLoginInfo& getInstance();

    // The values of the last login.
    const std::optional<std::string>& openId() const { return openId_; }
    void setOpenId(std::optional<std::string> v) { openId_ = std::move(v); }
    const std::optional<std::string>& token() const { return token_; }
    void setToken(std::optional<std::string> v) { token_ = std::move(v); }
    const std::optional<std::string>& timestamp() const { return timestamp_; }
    void setTimestamp(std::optional<std::string> v) { timestamp_ = std::move(v); }

private:
    std::optional<std::string> openId_;
    std::optional<std::string> token_;
    std::optional<std::string> timestamp_;
};

}  // namespace tirel
