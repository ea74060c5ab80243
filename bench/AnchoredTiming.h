#pragma once
// Times a kernel against its anchor (the cost of only moving the same bytes,
// or a plainer form of the same work) in one run: each iteration runs the
// anchor and then the kernel, so both see the same machine state, and the
// ratio of their totals is reported beside the kernel's own time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace qbench {

inline double secondsBetween(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// The benchmark's time is the kernel's alone (register it with
// UseManualTime()); the counters "<anchor>_us" (the anchor's time per
// iteration) and "x_<anchor>" (kernel time over anchor time) go beside it.
// Returns the kernel's total time in seconds.
template <typename Kernel, typename Anchor>
double timeAgainst(benchmark::State& state, const std::string& anchorName, Kernel kernel, Anchor anchor) {
  double kernelSeconds = 0.0;
  double anchorSeconds = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    anchor();
    benchmark::ClobberMemory();
    const auto middle = std::chrono::steady_clock::now();
    kernel();
    benchmark::ClobberMemory();
    const auto end = std::chrono::steady_clock::now();
    const double seconds = secondsBetween(middle, end);
    state.SetIterationTime(seconds);
    kernelSeconds += seconds;
    anchorSeconds += secondsBetween(start, middle);
  }
  state.counters[anchorName + "_us"] = benchmark::Counter(anchorSeconds * 1e6, benchmark::Counter::kAvgIterations);
  state.counters["x_" + anchorName] = anchorSeconds > 0.0 ? kernelSeconds / anchorSeconds : 0.0;
  return kernelSeconds;
}

}  // namespace qbench
