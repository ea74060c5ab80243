// The camera's image conversion, 640 x 480 and 1280 x 720, beside the memcpy
// of its input floats and its output bytes: convertImage as the component
// calls it, each implementation of it on its own, the literal loop (the
// mapping as its definition reads, one channel at a time) and the guarded
// loop the tests compare against.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "bench/AnchoredTiming.h"
#include "bench/FormBenchmarks.h"
#include "components/PixelConversion.h"
#include "tests/components/ReferenceKernels.h"

namespace {

// The conversion as its definition reads: v * 255 in single precision,
// truncated to an int, its low 8 bits. The cast is undefined for a product no
// int holds, which the inputs here (0 to 1) never give; the guarded loop
// (reference::convertImage) defines that case and pays for it.
void literalConvertImage(const float* rgb, int width, int height, unsigned char* bgr) {
  for (int i = 0; i < height; ++i) {
    for (int j = 0; j < width; ++j) {
      const long s = (static_cast<long>(i) * width + j) * 3;
      const long d = (static_cast<long>(height - 1 - i) * width + j) * 3;
      bgr[d] = static_cast<unsigned char>(static_cast<int>(rgb[s + 2] * 255.0f));
      bgr[d + 1] = static_cast<unsigned char>(static_cast<int>(rgb[s + 1] * 255.0f));
      bgr[d + 2] = static_cast<unsigned char>(static_cast<int>(rgb[s] * 255.0f));
    }
  }
}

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

void CameraLiteralLoop(benchmark::State& state) { againstMemcpy(state, literalConvertImage); }

void CameraGuardedLoop(benchmark::State& state) { againstMemcpy(state, reference::convertImage); }

void sizes(benchmark::internal::Benchmark* b) {
  b->Args({640, 480})->Args({1280, 720})->ArgNames({"w", "h"})->UseManualTime()->Unit(benchmark::kMicrosecond);
}

BENCHMARK(CameraConvertImage)->Apply(sizes);
BENCHMARK(CameraLiteralLoop)->Apply(sizes);
BENCHMARK(CameraGuardedLoop)->Apply(sizes);

// Initialising this constant makes the registration run before main, as the BENCHMARK macros do;
// its value is not read here.
const bool conversionsRegistered =
    qbench::registerForms("CameraConversion", quillon::imageConversions, quillon::imageConversionCount, sizes,
                          [](benchmark::State& state, quillon::ImageConversion::Function* convert) {
                            againstMemcpy(state, convert);
                          });

}  // namespace
