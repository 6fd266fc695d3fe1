#pragma once

#include <benchmark/benchmark.h>

#include <optional>
#include <utility>

namespace tirel::bench {

// Gives every page the allocator holds free back to the kernel (malloc_trim: the top of the
// heap is cut back, free pages inside it are dropped with MADV_DONTNEED, freed mappings are
// gone already), so that the next allocations fault in fresh zero pages, as in a program that
// has just started and decodes one input.
void releaseFreeMemory();

// The minor page faults of the process so far.
long minorPageFaults();

// A benchmark body that runs `work()` once per iteration on fresh memory: with the clock
// stopped, the previous result is destroyed and the free memory given back; then only the call
// is timed. Reports the page faults per call as the counter "faults".
template <typename Work>
void measureFresh(benchmark::State& state, Work work) {
    std::optional<decltype(work())> result;
    long faults = 0;
    for (auto _ : state) {
        state.PauseTiming();
        result.reset();
        releaseFreeMemory();
        const long before = minorPageFaults();
        state.ResumeTiming();
        result.emplace(work());
        state.PauseTiming();
        faults += minorPageFaults() - before;
        benchmark::DoNotOptimize(*result);
        state.ResumeTiming();
    }
    result.reset();
    state.counters["faults"] = benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
}

}  // namespace tirel::bench
