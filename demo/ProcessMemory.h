#pragma once

#include <string>
#include <vector>

namespace tirel::demo {

// How much memory the demo took: the peak resident size (the kernel's high-water mark,
// VmHWM) of this process and of each process it started that still runs (the web engine's
// page and network processes), read from /proc. Their sum bounds what the demo's processes
// held at their busiest moment together. Nothing where /proc cannot be read. Any thread.
class ProcessMemory {
public:
    struct Process {
        int pid = 0;
        std::string name;  // the kernel's short name ("WebKitWebProces")
        long peakKB = 0;
    };

    // This process first, then its children by process id.
    static std::vector<Process> selfAndChildren();
};

}  // namespace tirel::demo
