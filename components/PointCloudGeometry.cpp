#include "components/PointCloudGeometry.h"

#include <cmath>
#include <cstring>

#include "components/PixelConversion.h"

#ifdef QUILLON_X86_KERNEL_FORMS
#include <immintrin.h>
#endif

namespace quillon {

RayTable::RayTable() : width_(0), height_(0), step_(0.0) {}

void RayTable::reset(int width, int height, double step) {
  const bool empty = width <= 0 || height <= 0;
  width_ = empty ? 0 : width;
  height_ = empty ? 0 : height;
  step_ = step;
  rowCos_.resize(height_);
  rowSin_.resize(height_);
  columnCos_.resize(width_);
  columnSin_.resize(width_);
  fill();
}

void RayTable::setStep(double step) {
  if (std::memcmp(&step, &step_, sizeof step) == 0) {
    return;
  }
  step_ = step;
  fill();
}

void RayTable::fill() {
  for (int i = 0; i < height_; ++i) {
    const double v = rayAngle(i, height_, step_);
    rowCos_[i] = std::cos(v);
    rowSin_[i] = std::sin(v);
  }
  for (int j = 0; j < width_; ++j) {
    const double h = rayAngle(j, width_, step_);
    columnCos_[j] = std::cos(h);
    columnSin_[j] = std::sin(h);
  }
}

namespace {

// One row of the picture: its depths and colours, the cosine and sine of its
// ray angle, and where its points go.
struct Row {
  const float* depth;
  const float* rgb;
  double cosV;
  double sinV;
  double* points;
};

// Points [from, to) of a row.
inline void fillPoints(const Row& row, const double* columnCos, const double* columnSin, int from, int to) {
  for (int j = from; j < to; ++j) {
    const RayPoint p = rayPoint(static_cast<double>(row.depth[j]), row.cosV, row.sinV, columnCos[j], columnSin[j]);
    double* out = row.points + 6 * j;
    out[0] = p.x;
    out[1] = p.y;
    out[2] = p.z;
    out[3] = static_cast<double>(convertChannel(row.rgb[3 * j + 2]));
    out[4] = static_cast<double>(convertChannel(row.rgb[3 * j + 1]));
    out[5] = static_cast<double>(convertChannel(row.rgb[3 * j]));
  }
}

// The forms differ only in how they fill whole groups of eight points.
const int groupPoints = 8;

// The first `groups` groups of a row.
using GroupFill = void (*)(const Row& row, const double* columnCos, const double* columnSin, int groups);

// Every row through fillGroups, the points after its last whole group one by
// one.
void fillRows(const float* depth, const float* rgb, const RayTable& rays, double* points, GroupFill fillGroups) {
  const int width = rays.width();
  const int groups = width / groupPoints;
  for (int i = 0; i < rays.height(); ++i) {
    const long start = static_cast<long>(i) * width;
    const Row row = {depth + start, rgb + 3 * start, rays.rowCos(i), rays.rowSin(i), points + 6 * start};
    fillGroups(row, rays.columnCos(), rays.columnSin(), groups);
    fillPoints(row, rays.columnCos(), rays.columnSin(), groups * groupPoints, width);
  }
}

void fillGroupsPortable(const Row& row, const double* columnCos, const double* columnSin, int groups) {
  fillPoints(row, columnCos, columnSin, 0, groups * groupPoints);
}

void fillPortable(const float* depth, const float* rgb, const RayTable& rays, double* points) {
  fillRows(depth, rgb, rays, points, fillGroupsPortable);
}

#ifdef QUILLON_X86_KERNEL_FORMS

// Eight floats as their converted bytes, still as ints.
__attribute__((target("avx2"))) inline __m256i channelBytes(__m256 values) {
  const __m256i truncated = _mm256_cvttps_epi32(_mm256_mul_ps(values, _mm256_set1_ps(255.0f)));
  return _mm256_and_si256(truncated, _mm256_set1_epi32(0xff));
}

// A run of four points: positions from their depths and angles, as vectors
// of x, y and z; with the colour bytes (blue for points 0-3, green-red for
// points 0 and 2, for points 1 and 3) widened to doubles, the six doubles of
// each point put together by 128-bit halves.
__attribute__((target("avx2"))) inline void storeRun(const float* depth, const double* columnCos,
                                                      const double* columnSin, __m256d cosV, __m256d sinV,
                                                      __m128i blueBytes, __m128i greenRed02Bytes,
                                                      __m128i greenRed13Bytes, double* out) {
  const __m256d d = _mm256_cvtps_pd(_mm_loadu_ps(depth));
  const __m256d across = _mm256_mul_pd(d, cosV);
  const __m256d x = _mm256_mul_pd(across, _mm256_loadu_pd(columnCos));
  const __m256d y = _mm256_mul_pd(across, _mm256_loadu_pd(columnSin));
  const __m256d z = _mm256_mul_pd(d, sinV);
  const __m256d blue = _mm256_cvtepi32_pd(blueBytes);
  const __m256d greenRed02 = _mm256_cvtepi32_pd(greenRed02Bytes);
  const __m256d greenRed13 = _mm256_cvtepi32_pd(greenRed13Bytes);
  const __m256d xy02 = _mm256_unpacklo_pd(x, y);
  const __m256d xy13 = _mm256_unpackhi_pd(x, y);
  const __m256d zb02 = _mm256_unpacklo_pd(z, blue);
  const __m256d zb13 = _mm256_unpackhi_pd(z, blue);
  _mm256_storeu_pd(out, _mm256_permute2f128_pd(xy02, zb02, 0x20));
  _mm256_storeu_pd(out + 4, _mm256_permute2f128_pd(greenRed02, xy13, 0x20));
  _mm256_storeu_pd(out + 8, _mm256_permute2f128_pd(zb13, greenRed13, 0x20));
  _mm256_storeu_pd(out + 12, _mm256_permute2f128_pd(xy02, zb02, 0x31));
  _mm256_storeu_pd(out + 16, _mm256_permute2f128_pd(greenRed02, xy13, 0x31));
  _mm256_storeu_pd(out + 20, _mm256_permute2f128_pd(zb13, greenRed13, 0x31));
}

// A group is two runs of four points. Each run's colours are three vectors of
// four floats, r0 g0 b0 r1 / g1 b1 r2 g2 / b2 r3 g3 b3; loaded with the first
// run in the low and the second in the high half of a vector, the same
// in-lane shuffles give both runs' blue channels and green-red pairs,
// converted together while still floats.
__attribute__((target("avx2"))) void fillGroupsAvx2(const Row& row, const double* columnCos, const double* columnSin,
                                                     int groups) {
  // Copies, so that the stores of points need not be assumed to change them.
  const float* depth = row.depth;
  const float* rgb = row.rgb;
  double* points = row.points;
  const __m256d cosV = _mm256_set1_pd(row.cosV);
  const __m256d sinV = _mm256_set1_pd(row.sinV);
  for (int j = 0; j < groups * groupPoints; j += groupPoints) {
    const float* c = rgb + 3 * j;
    const __m256 f0 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(c)), _mm_loadu_ps(c + 12), 1);
    const __m256 f1 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(c + 4)), _mm_loadu_ps(c + 16), 1);
    const __m256 f2 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(c + 8)), _mm_loadu_ps(c + 20), 1);
    const __m256 b0b0b1b1 = _mm256_shuffle_ps(f0, f1, _MM_SHUFFLE(1, 1, 2, 2));
    const __m256i blue = channelBytes(_mm256_shuffle_ps(b0b0b1b1, f2, _MM_SHUFFLE(3, 0, 2, 0)));
    const __m256i greenRed02 = channelBytes(_mm256_shuffle_ps(f0, f1, _MM_SHUFFLE(2, 3, 0, 1)));
    const __m256 g1g1r1r1 = _mm256_shuffle_ps(f1, f0, _MM_SHUFFLE(3, 3, 0, 0));
    const __m256i greenRed13 = channelBytes(_mm256_shuffle_ps(g1g1r1r1, f2, _MM_SHUFFLE(1, 2, 2, 0)));
    storeRun(depth + j, columnCos + j, columnSin + j, cosV, sinV, _mm256_castsi256_si128(blue),
             _mm256_castsi256_si128(greenRed02), _mm256_castsi256_si128(greenRed13), points + 6 * j);
    storeRun(depth + j + 4, columnCos + j + 4, columnSin + j + 4, cosV, sinV, _mm256_extracti128_si256(blue, 1),
             _mm256_extracti128_si256(greenRed02, 1), _mm256_extracti128_si256(greenRed13, 1), points + 6 * (j + 4));
  }
}

void fillAvx2(const float* depth, const float* rgb, const RayTable& rays, double* points) {
  fillRows(depth, rgb, rays, points, fillGroupsAvx2);
}

#endif

}  // namespace

const CloudFill cloudFills[] = {
    {"portable", anyCpu, fillPortable},
#ifdef QUILLON_X86_KERNEL_FORMS
    {"avx2", cpuHasAvx2, fillAvx2},
#endif
};
const int cloudFillCount = sizeof cloudFills / sizeof cloudFills[0];

const CloudFill& bestCloudFill() {
  static const CloudFill& best = bestKernelForm(cloudFills, cloudFillCount);
  return best;
}

}  // namespace quillon
