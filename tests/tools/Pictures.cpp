/*
 * Builds point clouds from plain numbers and decodes PNG pictures to packed RGB bytes, so that
 * tests can compare pixels. Both readers open the picture their own way and share the final step;
 * on failure ok tells the caller.
 */
#include "tests/tools/Pictures.h"

#include <png.h>

#include <cstring>

namespace ttest {
namespace {

Decoded finish(png_image& png) {
  Decoded d;
  // Set before the buffer is sized, since PNG_IMAGE_SIZE depends on the format.
  png.format = PNG_FORMAT_RGB;
  d.rgb.resize(PNG_IMAGE_SIZE(png));
  d.ok = png_image_finish_read(&png, nullptr, d.rgb.data(), 0, nullptr) != 0;
  d.width = png.width;
  d.height = png.height;
  return d;
}

}  // namespace

// Each inner list must hold six values: x, y, z, r, g, b.
RTC::PointCloud pointCloud(const std::vector<std::vector<double>>& points) {
  RTC::PointCloud c;
  c.points.length(static_cast<CORBA::ULong>(points.size()));
  for (CORBA::ULong i = 0; i < c.points.length(); ++i) {
    const std::vector<double>& p = points[i];
    c.points[i].point.x = p[0];
    c.points[i].point.y = p[1];
    c.points[i].point.z = p[2];
    c.points[i].colour.r = p[3];
    c.points[i].colour.g = p[4];
    c.points[i].colour.b = p[5];
  }
  return c;
}

Decoded decodePng(const std::string& bytes) {
  png_image png;
  // libpng expects the structure zeroed, with its version set, before reading begins.
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return Decoded();
  return finish(png);
}

Decoded readPngFile(const std::string& path) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return Decoded();
  return finish(png);
}

}  // namespace ttest
