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

// Points [from, to) of one row.
inline void fillPoints(const float* depth, const float* rgb, double cosV, double sinV, const double* columnCos,
                       const double* columnSin, int from, int to, double* points) {
  for (int j = from; j < to; ++j) {
    const RayPoint p = rayPoint(static_cast<double>(depth[j]), cosV, sinV, columnCos[j], columnSin[j]);
    double* out = points + 6 * j;
    out[0] = p.x;
    out[1] = p.y;
    out[2] = p.z;
    out[3] = static_cast<double>(convertChannel(rgb[3 * j + 2]));
    out[4] = static_cast<double>(convertChannel(rgb[3 * j + 1]));
    out[5] = static_cast<double>(convertChannel(rgb[3 * j]));
  }
}

void fillPortable(const float* depth, const float* rgb, const RayTable& rays, double* points) {
  const long width = rays.width();
  for (int i = 0; i < rays.height(); ++i) {
    fillPoints(depth + i * width, rgb + 3 * i * width, rays.rowCos(i), rays.rowSin(i), rays.columnCos(),
               rays.columnSin(), 0, rays.width(), points + 6 * i * width);
  }
}

#ifdef QUILLON_X86_KERNEL_FORMS

// Four floats as the doubles of their converted bytes.
__attribute__((target("avx2"))) inline __m256d channels(__m128 values) {
  const __m128i truncated = _mm_cvttps_epi32(_mm_mul_ps(values, _mm_set1_ps(255.0f)));
  return _mm256_cvtepi32_pd(_mm_and_si128(truncated, _mm_set1_epi32(0xff)));
}

// Four pixels at a time: their positions as vectors of x, y and z; their
// colour channels, shuffled from the red-green-blue floats (while still
// floats, the conversion being the same for each) into blue for pixels 0-3,
// green-red for pixels 0 and 2, green-red for pixels 1 and 3; then the six
// doubles of each pixel put together by 128-bit halves.
__attribute__((target("avx2"))) void fillAvx2(const float* depth, const float* rgb, const RayTable& rays,
                                               double* points) {
  const int width = rays.width();
  const double* columnCos = rays.columnCos();
  const double* columnSin = rays.columnSin();
  for (int i = 0; i < rays.height(); ++i) {
    const long start = static_cast<long>(i) * width;
    const float* rowDepth = depth + start;
    const float* rowRgb = rgb + 3 * start;
    double* row = points + 6 * start;
    const __m256d cosV = _mm256_set1_pd(rays.rowCos(i));
    const __m256d sinV = _mm256_set1_pd(rays.rowSin(i));
    int j = 0;
    for (; j + 4 <= width; j += 4) {
      const __m256d d = _mm256_cvtps_pd(_mm_loadu_ps(rowDepth + j));
      const __m256d across = _mm256_mul_pd(d, cosV);
      const __m256d x = _mm256_mul_pd(across, _mm256_loadu_pd(columnCos + j));
      const __m256d y = _mm256_mul_pd(across, _mm256_loadu_pd(columnSin + j));
      const __m256d z = _mm256_mul_pd(d, sinV);

      const float* c = rowRgb + 3 * j;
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
      double* out = row + 6 * j;
      _mm256_storeu_pd(out, _mm256_permute2f128_pd(xy02, zb02, 0x20));
      _mm256_storeu_pd(out + 4, _mm256_permute2f128_pd(greenRed02, xy13, 0x20));
      _mm256_storeu_pd(out + 8, _mm256_permute2f128_pd(zb13, greenRed13, 0x20));
      _mm256_storeu_pd(out + 12, _mm256_permute2f128_pd(xy02, zb02, 0x31));
      _mm256_storeu_pd(out + 16, _mm256_permute2f128_pd(greenRed02, xy13, 0x31));
      _mm256_storeu_pd(out + 20, _mm256_permute2f128_pd(zb13, greenRed13, 0x31));
    }
    fillPoints(rowDepth, rowRgb, rays.rowCos(i), rays.rowSin(i), columnCos, columnSin, j, width, row);
  }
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
