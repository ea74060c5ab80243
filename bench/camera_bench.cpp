// The camera's image conversion, 640 x 480 and 1280 x 720, beside the memcpy
// of its input floats and its output bytes: convertImage as the component
// calls it, each implementation of it on its own, and the plainest loop.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "bench/AnchoredTiming.h"
#include "bench/FormBenchmarks.h"
#include "components/PixelConversion.h"
#include "tests/components/ReferenceKernels.h"

namespace {

// Buffers for one picture, made afresh for each run. The vectors after rgb take their size from
// rgb.size(), so rgb must stay declared before them: members are initialised in declaration order.
// At 640 x 480 that is 921600 elements in each vector.
struct Picture {
  explicit Picture(const benchmark::State& state)
      : width(static_cast<int>(state.range(0))),
        height(static_cast<int>(state.range(1))),
        rgb(static_cast<size_t>(width) * height * 3),
        bgr(rgb.size()),
        floatCopy(rgb.size()),
        byteCopy(rgb.size(), 0x5a) {
    // The fixed seed gives each run and each conversion the same input values.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (float& v : rgb) v = unit(random);
  }

  // The anchor moves as much memory as a conversion reads and writes, floats in and bytes out, but
  // computes nothing.
  void copy() {
    std::memcpy(floatCopy.data(), rgb.data(), rgb.size() * sizeof(float));
    std::memcpy(bgr.data(), byteCopy.data(), bgr.size());
  }

  int width;
  int height;
  std::vector<float> rgb;
  std::vector<unsigned char> bgr;
  std::vector<float> floatCopy;
  std::vector<unsigned char> byteCopy;
};

template <typename Convert>
void againstMemcpy(benchmark::State& state, Convert convert) {
  Picture p(state);
  qbench::timeAgainst(
      state, "memcpy", [&] { convert(p.rgb.data(), p.width, p.height, p.bgr.data()); }, [&] { p.copy(); });
  // Each element counts as one float read and one byte written: 921600 * 5 = 4608000 bytes per
  // iteration at 640 x 480.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * p.rgb.size() * (sizeof(float) + 1));
}

void CameraConvertImage(benchmark::State& state) { againstMemcpy(state, quillon::convertImage); }

void CameraPlainLoop(benchmark::State& state) { againstMemcpy(state, reference::convertImage); }

void sizes(benchmark::internal::Benchmark* b) {
  b->Args({640, 480})->Args({1280, 720})->ArgNames({"w", "h"})->UseManualTime()->Unit(benchmark::kMicrosecond);
}

BENCHMARK(CameraConvertImage)->Apply(sizes);
BENCHMARK(CameraPlainLoop)->Apply(sizes);

// Initialising this constant makes the registration run before main, as the BENCHMARK macros do;
// its value is not read here.
const bool conversionsRegistered =
    qbench::registerForms("CameraConversion", quillon::imageConversions, quillon::imageConversionCount, sizes,
                          [](benchmark::State& state, quillon::ImageConversion::Function* convert) {
                            againstMemcpy(state, convert);
                          });

}  // namespace
