#pragma once
// Placement of a vision sensor's depth values along rays whose two angles grow
// in fixed steps from the picture's centre, one coloured point per pixel.
#include <cmath>

#include "components/PixelConversion.h"

namespace quillon {

// The ray angle of a row or column: (index - size / 2) * step, the half size
// an integer division, so an even size has one more step on the negative side.
inline double rayAngle(int index, int size, double step) {
  return static_cast<double>(index - size / 2) * step;
}

struct RayPoint {
  double x;
  double y;
  double z;
};

// A depth value d placed along the ray of vertical angle v and horizontal
// angle h: ((d cos v) cos h, (d cos v) sin h, d sin v).
inline RayPoint rayPoint(double d, double v, double h) {
  const double across = d * std::cos(v);
  return RayPoint{across * std::cos(h), across * std::sin(h), d * std::sin(v)};
}

// Fills points[0 .. width x height - 1] in the host's pixel order (element
// i x width + j for row i, column j). Each element has the members
// point.{x, y, z} and colour.{r, g, b} (as RTC::PointCloudPoint): the position
// from the pixel's depth, the three colour components the pixel's blue, green
// and red channel as converted bytes widened to double. Every pixel gives a
// point; nothing is filtered. depth holds width x height floats, rgb three
// times as many; points is written in place and must already be that long.
template <typename PointList>
void fillPointCloud(const float* depth, const float* rgb, int width, int height,
                    double angularResolution, PointList& points) {
  if (width <= 0 || height <= 0) {
    return;
  }
  for (int i = 0; i < height; ++i) {
    const double v = rayAngle(i, height, angularResolution);
    for (int j = 0; j < width; ++j) {
      const long k = static_cast<long>(i) * width + j;
      const RayPoint p = rayPoint(static_cast<double>(depth[k]), v, rayAngle(j, width, angularResolution));
      auto& out = points[k];
      out.point.x = p.x;
      out.point.y = p.y;
      out.point.z = p.z;
      out.colour.r = static_cast<double>(convertChannel(rgb[3 * k + 2]));
      out.colour.g = static_cast<double>(convertChannel(rgb[3 * k + 1]));
      out.colour.b = static_cast<double>(convertChannel(rgb[3 * k]));
    }
  }
}

}  // namespace quillon
