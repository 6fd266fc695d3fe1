#pragma once

namespace tirel::bench {

// Installs an in-memory platform (stores, bundle, pasteboard, a manual run loop) once per
// program, for benchmarks of code that asks Platform::current()-> Call before measuring.
void installMemoryHost();

}  // namespace tirel::bench
