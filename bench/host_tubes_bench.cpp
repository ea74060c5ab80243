// The stand-in host's tubes at one step of N accelerometer models: each
// model's end writes one reading of 12 bytes into its own tube, whose other
// end (a component's) is open, and the reader takes it. Counter per_write_ns.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "host/Tubes.h"

namespace {

void TubeStep(benchmark::State& state) {
  const int models = static_cast<int>(state.range(0));
  qhost::Tubes tubes;
  std::vector<int> writers, readers;
  for (int i = 0; i < models; ++i) {
    const std::string name = "accelerometerData" + std::to_string(i);
    writers.push_back(tubes.open(0, name, 1));
    readers.push_back(tubes.open(0, name, 4096));
  }
  const float reading[3] = {0.0f, 0.0f, 9.81f};
  std::vector<char> message;
  for (auto _ : state) {
    for (int w : writers) tubes.write(w, reinterpret_cast<const char*>(reading), sizeof reading);
    for (int r : readers) tubes.read(r, message);
    benchmark::DoNotOptimize(message.data());
  }
  state.counters["per_write_ns"] = benchmark::Counter(static_cast<double>(models) * state.iterations() * 1e-9,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(TubeStep)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace
