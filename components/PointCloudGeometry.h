#pragma once
// Placement of a vision sensor's depth values along rays whose two angles grow
// in fixed steps from the picture's centre, one coloured point per pixel.
#include <cstddef>
#include <type_traits>
#include <vector>

#include "components/KernelForms.h"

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
// angle h, given their cosines and sines: ((d cos v) cos h, (d cos v) sin h,
// d sin v).
inline RayPoint rayPoint(double d, double cosV, double sinV, double cosH, double sinH) {
  const double across = d * cosV;
  return RayPoint{across * cosH, across * sinH, d * sinV};
}

// The cosines and sines of the ray angles of every row and column of a
// picture, worked out once instead of four times per pixel.
class RayTable {
 public:
  RayTable();

  // Sizes the tables for width x height (this allocates; a non-positive size
  // gives an empty picture) and works out the angles of step.
  void reset(int width, int height, double step);

  // Works the angles out again when step differs, bit for bit, from theirs
  // (-0 differs from 0: their sines do); allocates nothing.
  void setStep(double step);

  int width() const { return width_; }
  int height() const { return height_; }
  double rowCos(int i) const { return rowCos_[i]; }
  double rowSin(int i) const { return rowSin_[i]; }
  const double* columnCos() const { return columnCos_.data(); }
  const double* columnSin() const { return columnSin_.data(); }

 private:
  void fill();

  int width_;
  int height_;
  double step_;
  std::vector<double> rowCos_;
  std::vector<double> rowSin_;
  std::vector<double> columnCos_;
  std::vector<double> columnSin_;
};

// Fills a cloud of width x height points of the table's picture, six doubles
// each (x, y, z, then the colour's r, g, b), in the host's pixel order (point
// i x width + j for row i, column j): the rayPoint of the pixel's depth and
// angles, and as colour the pixel's blue, green and red channel as converted
// bytes widened to double. Every pixel gives a point; nothing is filtered.
// depth holds width x height floats, rgb three times as many.
using CloudFill = KernelForm<void(const float* depth, const float* rgb, const RayTable& rays, double* points)>;

// The forms of the fill built in, the portable loop first.
extern const CloudFill cloudFills[];
extern const int cloudFillCount;

// The one fillPointCloud runs: the best that this CPU supports.
const CloudFill& bestCloudFill();

// The fill written in place into points, whose type has the members
// point.{x, y, z} and colour.{r, g, b} as RTC::PointCloudPoint, six doubles
// one after the other; points holds width x height elements.
template <typename Point>
void fillPointCloud(const float* depth, const float* rgb, const RayTable& rays, Point* points) {
  using Position = decltype(Point::point);
  using Colour = decltype(Point::colour);
  static_assert(std::is_standard_layout<Point>::value && sizeof(Point) == 6 * sizeof(double) &&
                    offsetof(Point, point) == 0 && offsetof(Position, x) == 0 &&
                    offsetof(Position, y) == sizeof(double) && offsetof(Position, z) == 2 * sizeof(double) &&
                    offsetof(Point, colour) == 3 * sizeof(double) && offsetof(Colour, r) == 0 &&
                    offsetof(Colour, g) == sizeof(double) && offsetof(Colour, b) == 2 * sizeof(double),
                "a point must be six doubles: x, y, z, r, g, b");
  bestCloudFill().run(depth, rgb, rays, reinterpret_cast<double*>(points));
}

}  // namespace quillon
