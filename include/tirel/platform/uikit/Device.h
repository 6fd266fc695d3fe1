#pragma once

#include <optional>
#include <string>

#include <tirel/export.h>

namespace tirel::platform {

// The device as the system reads it: model, system name and version, interface idiom (when
// reported: 0 phone, 1 tablet), machine identifier, locale and advertising identifier.
// A settable value object; hostDefaults() fills it from this Linux machine.
class TIREL_EXPORT Device {
public:
    // The user-interface idioms: phone and tablet.
    static constexpr int kIdiomPhone = 0;
    static constexpr int kIdiomPad = 1;

    Device() = default;
    // Model "iPhone", system "iOS" version "8.1", phone idiom, the machine identifier from uname,
    // the locale from the environment (LANG), a fresh advertising identifier.
    static Device hostDefaults();

    // The readings, and their setters for hosts and tests.
    const std::string& model() const { return model_; }
    void setModel(std::string v) { model_ = std::move(v); }
    const std::string& systemName() const { return systemName_; }
    void setSystemName(std::string v) { systemName_ = std::move(v); }
    const std::string& systemVersion() const { return systemVersion_; }
    void setSystemVersion(std::string v) { systemVersion_ = std::move(v); }
    std::optional<int> userInterfaceIdiom() const { return idiom_; }
    void setUserInterfaceIdiom(std::optional<int> v) { idiom_ = v; }
    const std::string& machineIdentifier() const { return machine_; }
    void setMachineIdentifier(std::string v) { machine_ = std::move(v); }
    const std::string& localeIdentifier() const { return locale_; }
    void setLocaleIdentifier(std::string v) { locale_ = std::move(v); }
    // 36 characters, upper-case hex digits and hyphens.
    const std::string& advertisingIdentifier() const { return advertisingId_; }
    void setAdvertisingIdentifier(std::string v) { advertisingId_ = std::move(v); }

    // The leading decimal value of the system version (7.1 for "7.1.2"; 0 without a number).
    float systemVersionValue() const;
    // A new random UUID text, canonical form, upper-case.
    static std::string newUuid();

private:
    std::string model_ = "iPhone";
    std::string systemName_ = "iOS";
    std::string systemVersion_ = "8.1";
    std::optional<int> idiom_ = kIdiomPhone;
    std::string machine_ = "x86_64";
    std::string locale_ = "en_US";
    std::string advertisingId_ = "00000000-0000-0000-0000-000000000000";
};

}  // namespace tirel::platform
