// The depth sensor's point cloud at 320 x 240 and 640 x 480, written into the
// component's sequence type, beside the memset of the cloud (3.7 and 14.7 MB):
// fillPointCloud as the component calls it (the ray table made beforehand,
// as at activation), each form of it on its own, the literal loop (four
// trigonometric calls per pixel), and the floor of any fill that stores as
// the avx2 one does: 32-byte stores of a constant over the whole cloud.
#include <rtm/RTC.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "bench/AnchoredTiming.h"
#include "bench/FormBenchmarks.h"
#include "components/PointCloudGeometry.h"
#include "tests/components/ReferenceKernels.h"

#ifdef QUILLON_X86_KERNEL_FORMS
#include <immintrin.h>
#endif

namespace {

// The ray table and the literal loop both take this step, so that they compute the same geometry.
const double angularResolution = 0.0015;

// Input and output of one fill. The cloud gets its full length and the ray table is built here,
// outside the timed calls, so that a fill finds a buffer of width * height points to write into.
// The size of rgb comes from depth, which must therefore stay declared first.
struct Sensor {
  explicit Sensor(const benchmark::State& state)
      : width(static_cast<int>(state.range(0))),
        height(static_cast<int>(state.range(1))),
        depth(static_cast<size_t>(width) * height),
        rgb(depth.size() * 3) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (float& v : depth) v = unit(random);
    for (float& v : rgb) v = unit(random);
    cloud.points.length(static_cast<CORBA::ULong>(depth.size()));
    rays.reset(width, height, angularResolution);
  }

  // Clears through the same buffer that the fills write, so that anchor and fill touch the same
  // memory.
  void clear() { std::memset(cloud.points.get_buffer(), 0, cloud.points.length() * sizeof(RTC::PointCloudPoint)); }

  int width;
  int height;
  std::vector<float> depth;
  std::vector<float> rgb;
  RTC::PointCloud cloud;
  quillon::RayTable rays;
};

template <typename Fill>
void againstMemset(benchmark::State& state, Fill fill) {
  Sensor s(state);
  qbench::timeAgainst(state, "memset", [&] { fill(s); }, [&] { s.clear(); });
  // Only the cloud written is counted, not the depth and colour floats read: 307200 points per
  // iteration at 640 x 480.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * s.cloud.points.length() *
                          sizeof(RTC::PointCloudPoint));
}

// The setStep call is timed along with the fill; the table it works on was already reset for the
// same step in the constructor.
void DepthFillPointCloud(benchmark::State& state) {
  againstMemset(state, [](Sensor& s) {
    s.rays.setStep(angularResolution);
    quillon::fillPointCloud(s.depth.data(), s.rgb.data(), s.rays, s.cloud.points.get_buffer());
  });
}

void DepthLiteralLoop(benchmark::State& state) {
  againstMemset(state, [](Sensor& s) {
    reference::fillPointCloud(s.depth.data(), s.rgb.data(), s.width, s.height, angularResolution,
                              s.cloud.points.get_buffer());
  });
}

#ifdef QUILLON_X86_KERNEL_FORMS
// What a fill costs that does nothing but store: one 32-byte store per four
// doubles, as the avx2 fill stores its points.
__attribute__((target("avx2"))) void storeConstant(double* out, size_t doubles) {
  const __m256d value = _mm256_set1_pd(0.5);
  for (size_t i = 0; i + 4 <= doubles; i += 4) _mm256_storeu_pd(out + i, value);
}

void DepthStoreFloor(benchmark::State& state) {
  if (!quillon::cpuHasAvx2()) {
    state.SkipWithError("not supported by this CPU");
    return;
  }
  againstMemset(state, [](Sensor& s) {
    storeConstant(&s.cloud.points.get_buffer()->point.x, s.cloud.points.length() * 6);
  });
}
#endif

void sizes(benchmark::internal::Benchmark* b) {
  b->Args({320, 240})->Args({640, 480})->ArgNames({"w", "h"})->UseManualTime()->Unit(benchmark::kMicrosecond);
}

BENCHMARK(DepthFillPointCloud)->Apply(sizes);
BENCHMARK(DepthLiteralLoop)->Apply(sizes);
#ifdef QUILLON_X86_KERNEL_FORMS
BENCHMARK(DepthStoreFloor)->Apply(sizes);
#endif

const bool fillsRegistered = qbench::registerForms(
    "DepthCloudFill", quillon::cloudFills, quillon::cloudFillCount, sizes,
    [](benchmark::State& state, quillon::CloudFill::Function* fill) {
      againstMemset(state, [fill](Sensor& s) {
        // A form gets the address of the first point's x, not a point pointer, so it relies on the
        // points lying one after another in the buffer. Unlike DepthFillPointCloud, this calls no
        // setStep and uses the table as the constructor left it.
        fill(s.depth.data(), s.rgb.data(), s.rays, &s.cloud.points.get_buffer()->point.x);
      });
    });

}  // namespace
