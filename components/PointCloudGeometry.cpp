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

// The forms differ only in how they fill whole groups of four points.
const int groupPoints = 4;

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

// Four floats as the doubles of their converted bytes.
__attribute__((target("avx2"))) inline __m256d channels(__m128 values) {
  const __m128i truncated = _mm_cvttps_epi32(_mm_mul_ps(values, _mm_set1_ps(255.0f)));
  return _mm256_cvtepi32_pd(_mm_and_si128(truncated, _mm_set1_epi32(0xff)));
}

// A group's positions as vectors of x, y and z; its colour channels,
// shuffled from the red-green-blue floats (while still floats, the conversion
// being the same for each) into blue for points 0-3, green-red for points 0
// and 2, green-red for points 1 and 3; then the six doubles of each point put
// together by 128-bit halves.
__attribute__((target("avx2"))) void fillGroupsAvx2(const Row& row, const double* columnCos, const double* columnSin,
                                                     int groups) {
  const __m256d cosV = _mm256_set1_pd(row.cosV);
  const __m256d sinV = _mm256_set1_pd(row.sinV);
  for (int j = 0; j < groups * groupPoints; j += groupPoints) {
    const __m256d d = _mm256_cvtps_pd(_mm_loadu_ps(row.depth + j));
    const __m256d across = _mm256_mul_pd(d, cosV);
    const __m256d x = _mm256_mul_pd(across, _mm256_loadu_pd(columnCos + j));
    const __m256d y = _mm256_mul_pd(across, _mm256_loadu_pd(columnSin + j));
    const __m256d z = _mm256_mul_pd(d, sinV);

    const float* c = row.rgb + 3 * j;
    const __m128 f0 = _mm_loadu_ps(c);      // r0 g0 b0 r1
    const __m128 f1 = _mm_loadu_ps(c + 4);  // g1 b1 r2 g2
    const __m128 f2 = _mm_loadu_ps(c + 8);  // b2 r3 g3 b3
    const __m128 b0b0b1b1 = _mm_shuffle_ps(f0, f1, _MM_SHUFFLE(1, 1, 2, 2));
    const __m256d blue = channels(_mm_shuffle_ps(b0b0b1b1, f2, _MM_SHUFFLE(3, 0, 2, 0)));
    const __m256d greenRed02 = channels(_mm_shuffle_ps(f0, f1, _MM_SHUFFLE(2, 3, 0, 1)));
    const __m128 g1g1r1r1 = _mm_shuffle_ps(f1, f0, _MM_SHUFFLE(3, 3, 0, 0));
    const __m256d greenRed13 = channels(_mm_shuffle_ps(g1g1r1r1, f2, _MM_SHUFFLE(1, 2, 2, 0)));

    const __m256d xy02 = _mm256_unpacklo_pd(x, y);
    const __m256d xy13 = _mm256_unpackhi_pd(x, y);
    const __m256d zb02 = _mm256_unpacklo_pd(z, blue);
    const __m256d zb13 = _mm256_unpackhi_pd(z, blue);
    double* out = row.points + 6 * j;
    _mm256_storeu_pd(out, _mm256_permute2f128_pd(xy02, zb02, 0x20));
    _mm256_storeu_pd(out + 4, _mm256_permute2f128_pd(greenRed02, xy13, 0x20));
    _mm256_storeu_pd(out + 8, _mm256_permute2f128_pd(zb13, greenRed13, 0x20));
    _mm256_storeu_pd(out + 12, _mm256_permute2f128_pd(xy02, zb02, 0x31));
    _mm256_storeu_pd(out + 16, _mm256_permute2f128_pd(greenRed02, xy13, 0x31));
    _mm256_storeu_pd(out + 20, _mm256_permute2f128_pd(zb13, greenRed13, 0x31));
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
