/*
 * Serves a folder as a bundle: text values from its Info.json, loaded once during construction,
 * and files by relative path, read from disk at each request. Both go through one reader that
 * turns a failure into no value. An Info.json that is missing or malformed costs a warning and
 * leaves the keys empty, while resources can still be read.
 */
#include "platform/foundation/FileBundle.h"

#include <fstream>
#include <iterator>
#include <string_view>

#include <tirel/platform/foundation/Json.h>
#include <tirel/platform/foundation/Log.h>
#include "platform/foundation/Text.h"

namespace tirel::platform {

namespace {

constexpr const char* kInfoFile = "Info.json";

// A path that stays inside the folder whatever the folder holds: relative, no ".." segment,
// and no NUL byte, which the system calls would take as the end of the path.
bool staysInside(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.find('\0') != std::string_view::npos) return false;
    // Whole segments are compared, so "a..b/c" passes and "a/../b" is refused.
    for (const std::string& segment : Text::split(path, '/'))
        if (segment == "..") return false;
    return true;
}

std::optional<std::vector<uint8_t>> readFile(const std::filesystem::path& path) {
    // With an error code to fill, the check answers false for a missing path instead of throwing.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

}  // namespace

FileBundle::FileBundle(std::filesystem::path folder, std::shared_ptr<Log> log) : folder_(std::move(folder)) {
    // loadInfo() needs a Log to refer to, so a null one is replaced; it is used only during
    // construction.
    if (!log) log = std::make_shared<Log>();
    loadInfo(*log);
}

void FileBundle::loadInfo(Log& log) {
    const auto path = folder_ / kInfoFile;
    auto bytes = readFile(path);
    if (!bytes) {
        log.warning("bundle: no readable " + path.string() + "; the bundle has no information keys");
        return;
    }
    auto info = Json::parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                            Json::TopLevel::ContainerOnly);
    if (!info || !info->isDict()) {
        log.warning("bundle: " + path.string() + " is not a JSON object; the bundle has no information keys");
        return;
    }
    // Each member stands alone: {"a":"x","b":2} keeps a and warns about b.
    for (const auto& [key, value] : *info->dict()) {
        if (const auto* text = value.text())
            info_[key] = *text;
        else
            log.warning("bundle: information key " + key + " in " + path.string() + " is not a text; ignored");
    }
}

std::optional<std::string> FileBundle::infoString(const std::string& key) const {
    auto it = info_.find(key);
    if (it == info_.end()) return std::nullopt;
    return it->second;
}

std::optional<std::vector<uint8_t>> FileBundle::resource(const std::string& relativePath) const {
    // Must come before the join: appending an absolute path with / would discard folder_
    // altogether.
    if (!staysInside(relativePath)) return std::nullopt;
    return readFile(folder_ / relativePath);
}

}  // namespace tirel::platform
