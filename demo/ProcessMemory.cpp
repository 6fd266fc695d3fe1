/*
 * Reads the status file of the process folders under /proc and keeps this process and its direct
 * children; a child's own children are not counted.
 */
#include "ProcessMemory.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

namespace tirel::demo {

namespace {

// The name, parent and peak of /proc/<pid>; nothing for a process that went meanwhile.
struct Reading {
    std::string name;
    int parent = 0;
    long peakKB = 0;
};

// A field the file lacks keeps its default, so a process without a VmHWM line is listed with a
// peak of 0.
std::optional<Reading> read(const std::filesystem::path& folder) {
    std::ifstream status(folder / "status");
    if (!status) return std::nullopt;
    Reading reading;
    std::string line;
    while (std::getline(status, line)) {
        // Extraction skips the blanks after the colon and stops at the next one, so "VmHWM:   5120
        // kB" gives 5120.
        std::istringstream fields(line.substr(line.find(':') + 1));
        if (line.rfind("Name:", 0) == 0) fields >> reading.name;
        if (line.rfind("PPid:", 0) == 0) fields >> reading.parent;
        if (line.rfind("VmHWM:", 0) == 0) fields >> reading.peakKB;
    }
    return reading;
}

}  // namespace

std::vector<ProcessMemory::Process> ProcessMemory::selfAndChildren() {
    std::vector<Process> found;
    const int self = static_cast<int>(::getpid());
    if (const auto reading = read("/proc/self")) found.push_back({self, reading->name, reading->peakKB});
    // With the error code, a /proc that cannot be opened gives an empty loop instead of an
    // exception.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const auto reading = read(entry.path());
        if (reading && reading->parent == self) found.push_back({std::stoi(name), reading->name, reading->peakKB});
    }
    // Sorting skips the first entry, which keeps this process in front.
    std::sort(found.begin() + (found.empty() ? 0 : 1), found.end(),
              [](const Process& a, const Process& b) { return a.pid < b.pid; });
    return found;
}

}  // namespace tirel::demo
