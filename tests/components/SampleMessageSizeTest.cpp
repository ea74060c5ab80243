// The message size of a camera image and of a point cloud: the sample's CDR as
// omniORB itself encodes it, plus the room for the request header.
#include <gtest/gtest.h>

#include <string>

#include "components/SampleMessageSize.h"
#include "tests/components/ComponentHarness.h"

namespace {

// Strings are encoded in the code set the ORB set up.
template <class T>
std::uint64_t encodedBytes(const T& sample) {
  ctest::manager();
  cdrMemoryStream stream;
  sample >>= stream;
  return stream.bufSize();
}

TEST(SampleMessageSize, CameraImageIsItsEncodingAndTheHeaderRoom) {
  const struct {
    CORBA::UShort width;
    CORBA::UShort height;
    const char* format;
  } cases[] = {
      {0, 0, "bitmap"}, {1, 1, "bitmap"}, {3, 1, ""}, {2, 2, "abc"}, {5, 3, "abcd"}, {640, 480, "bitmap"},
      {1280, 720, "bitmap"},
  };
  for (const auto& c : cases) {
    RTC::CameraImage image;
    image.tm.sec = image.tm.nsec = 0;
    image.width = c.width;
    image.height = c.height;
    image.bpp = 24;
    image.format = CORBA::string_dup(c.format);
    image.fDiv = 1.0;
    image.pixels.length(static_cast<CORBA::ULong>(c.width) * c.height * 3);
    EXPECT_EQ(encodedBytes(image) + quillon::requestHeaderMargin,
              quillon::cameraImageMessageSize(c.width, c.height, std::string(c.format).size()))
        << c.width << " x " << c.height << " \"" << c.format << "\"";
  }
  // 2.7 MB: over omniORB's default limit of 2 MiB.
  EXPECT_EQ(1024u + 44u + 2764800u, quillon::cameraImageMessageSize(1280, 720, 6));
}

TEST(SampleMessageSize, PointCloudIsItsEncodingAndTheHeaderRoom) {
  for (CORBA::ULong points : {0u, 1u, 7u, 640u * 480u}) {
    RTC::PointCloud cloud;
    cloud.tm.sec = cloud.tm.nsec = 0;
    cloud.points.length(points);
    EXPECT_EQ(encodedBytes(cloud) + quillon::requestHeaderMargin, quillon::pointCloudMessageSize(points))
        << points << " points";
  }
}

}  // namespace
