// The range scanner's scan of 1081 points, with its angle limits still open
// (bearings worked out) and fixed, beside the memcpy of the message and the
// ranges; the time per point as a counter.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bench/AnchoredTiming.h"
#include "components/RangeGeometry.h"

namespace {

const int points = 1081;

struct Scanner {
  Scanner() : message(1 + points * 12), ranges(points), rangeCopy(points), messageCopy(message.size()) {
    // A 270 degree scan of a room about 4 m across, stored one byte off any
    // alignment as a host buffer may be.
    for (int i = 0; i < points; ++i) {
      const double b = -2.356 + i * (4.712 / (points - 1));
      const double r = 2.0 + 1.5 * std::cos(3.0 * b);
      const float xyz[3] = {static_cast<float>(r * std::cos(b)), static_cast<float>(r * std::sin(b)), 0.0f};
      std::memcpy(&message[1 + i * 12], xyz, sizeof xyz);
    }
  }

  void copy() {
    std::memcpy(messageCopy.data(), message.data(), message.size());
    std::memcpy(ranges.data(), rangeCopy.data(), ranges.size() * sizeof(double));
  }

  std::vector<unsigned char> message;
  std::vector<double> ranges;
  std::vector<double> rangeCopy;
  std::vector<unsigned char> messageCopy;
};

void scan(benchmark::State& state, bool open) {
  Scanner s;
  const double seconds = qbench::timeAgainst(
      state, "memcpy",
      [&] {
        quillon::ScanAngles angles = {0.0, open ? 0.0 : 1.0, 0.0};
        quillon::processScan(&s.message[1], points, 30.0, s.ranges.data(), angles);
        benchmark::DoNotOptimize(angles);
      },
      [&] { s.copy(); });
  state.counters["ns_per_point"] = seconds * 1e9 / (static_cast<double>(state.iterations()) * points);
}

void RangeScanOpenLimits(benchmark::State& state) { scan(state, true); }
void RangeScanFixedLimits(benchmark::State& state) { scan(state, false); }

BENCHMARK(RangeScanOpenLimits)->UseManualTime();
BENCHMARK(RangeScanFixedLimits)->UseManualTime();

}  // namespace
