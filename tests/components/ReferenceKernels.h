#pragma once
// The sensor kernels' arithmetic in its plainest form, one value at a time:
// what the kernel tests compare whole pictures against, and the anchors the
// kernel benchmarks time the kernels beside.
#include <cmath>

namespace reference {

// v * 255 in single precision, truncated toward zero, low 8 bits. A product
// that no int holds (NaN included) gives 0, as x86's conversion does.
inline unsigned char channel(float v) {
  const float scaled = v * 255.0f;
  if (!(scaled >= -2147483648.0f && scaled < 2147483648.0f)) return 0;
  return static_cast<unsigned char>(static_cast<int>(scaled) & 0xff);
}

// Host pixel (i, j), red green blue, goes to row height - 1 - i as blue green red.
inline void convertImage(const float* rgb, int width, int height, unsigned char* bgr) {
  for (int i = 0; i < height; ++i) {
    for (int j = 0; j < width; ++j) {
      const long s = (static_cast<long>(i) * width + j) * 3;
      const long d = (static_cast<long>(height - 1 - i) * width + j) * 3;
      bgr[d] = channel(rgb[s + 2]);
      bgr[d + 1] = channel(rgb[s + 1]);
      bgr[d + 2] = channel(rgb[s]);
    }
  }
}

// Four trigonometric calls per pixel, as the cloud's definition reads.
template <typename Point>
void fillPointCloud(const float* depth, const float* rgb, int width, int height, double angularResolution,
                    Point* points) {
  for (int i = 0; i < height; ++i) {
    for (int j = 0; j < width; ++j) {
      const long k = static_cast<long>(i) * width + j;
      const double v = static_cast<double>(i - height / 2) * angularResolution;
      const double h = static_cast<double>(j - width / 2) * angularResolution;
      const double d = static_cast<double>(depth[k]);
      points[k].point.x = (d * std::cos(v)) * std::cos(h);
      points[k].point.y = (d * std::cos(v)) * std::sin(h);
      points[k].point.z = d * std::sin(v);
      points[k].colour.r = static_cast<double>(channel(rgb[3 * k + 2]));
      points[k].colour.g = static_cast<double>(channel(rgb[3 * k + 1]));
      points[k].colour.b = static_cast<double>(channel(rgb[3 * k]));
    }
  }
}

}  // namespace reference
