#pragma once
// Camera images and point clouds made for tests, and PNG files read back by libpng's own
// reader, independent of the encoder under test.
#include <rtm/RTC.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>

#include <string>
#include <vector>

namespace ttest {

// A bitmap of width x height with the given bits per pixel, filled by f(x, y, channel).
template <class F>
RTC::CameraImage bitmap(int width, int height, int bpp, F f) {
  RTC::CameraImage image;
  image.width = static_cast<CORBA::UShort>(width);
  image.height = static_cast<CORBA::UShort>(height);
  image.bpp = static_cast<CORBA::UShort>(bpp);
  image.format = CORBA::string_dup("bitmap");
  const int channels = bpp / 8;
  image.pixels.length(static_cast<CORBA::ULong>(width * height * channels));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c)
        image.pixels[static_cast<CORBA::ULong>((y * width + x) * channels + c)] =
            static_cast<CORBA::Octet>(f(x, y, c));
  return image;
}

// A point cloud of the given points, each x, y, z, r, g, b.
RTC::PointCloud pointCloud(const std::vector<std::vector<double>>& points);

struct Decoded {
  bool ok = false;
  unsigned width = 0, height = 0;
  std::vector<unsigned char> rgb;  // red, green, blue, top row first
};

Decoded decodePng(const std::string& bytes);
Decoded readPngFile(const std::string& path);

}  // namespace ttest
