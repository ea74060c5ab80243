// The viewer's conversions: pictures read back by libpng's own reader,
// cloud frames byte by byte, scans, series rows and base64.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tools/view/FrameEncoding.h"

namespace {

// A bitmap of width x height with the given bytes per pixel, filled by f(x, y, channel).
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

struct Decoded {
  bool ok = false;
  unsigned width = 0, height = 0;
  std::vector<unsigned char> rgb;
};

Decoded decodePng(const std::string& bytes) {
  Decoded d;
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return d;
  png.format = PNG_FORMAT_RGB;
  d.rgb.resize(PNG_IMAGE_SIZE(png));
  d.ok = png_image_finish_read(&png, nullptr, d.rgb.data(), 0, nullptr) != 0;
  d.width = png.width;
  d.height = png.height;
  return d;
}

TEST(EncodeImage, BitmapsBecomePngsOfTheSamePixelsTopRowFirst) {
  // Blue, green, red bytes that differ in every pixel and channel.
  const auto bgr = [](int x, int y, int c) { return 40 * c + 7 * x + 50 * y; };
  const RTC::CameraImage colour = bitmap(5, 3, 24, bgr);
  const RTC::CameraImage grey = bitmap(4, 2, 8, [](int x, int y, int) { return 30 * x + 100 * y; });
  std::string png, error;
  ASSERT_EQ("image/png", quillon::encodeImage(colour, png, error)) << error;
  Decoded d = decodePng(png);
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(5u, d.width);
  ASSERT_EQ(3u, d.height);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      for (int c = 0; c < 3; ++c)
        EXPECT_EQ(bgr(x, y, 2 - c), d.rgb[(y * 5 + x) * 3 + c]) << x << "," << y << " channel " << c;

  ASSERT_EQ("image/png", quillon::encodeImage(grey, png, error)) << error;
  d = decodePng(png);
  ASSERT_TRUE(d.ok);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(30 * x + 100 * y, d.rgb[(y * 4 + x) * 3 + c]);
}

TEST(EncodeImage, PassesEncodedImagesAndRefusesWhatItCannotShow) {
  RTC::CameraImage jpeg = bitmap(2, 2, 24, [](int, int, int) { return 1; });
  jpeg.format = CORBA::string_dup("jpeg");
  jpeg.pixels.length(4);
  for (CORBA::ULong i = 0; i < 4; ++i) jpeg.pixels[i] = static_cast<CORBA::Octet>(0xf0 + i);
  std::string out, error;
  EXPECT_EQ("image/jpeg", quillon::encodeImage(jpeg, out, error));
  EXPECT_EQ(std::string("\xf0\xf1\xf2\xf3"), out);

  RTC::CameraImage shortOne = bitmap(4, 4, 24, [](int, int, int) { return 0; });
  shortOne.pixels.length(47);
  RTC::CameraImage empty = bitmap(0, 0, 24, [](int, int, int) { return 0; });
  RTC::CameraImage deep = bitmap(2, 2, 32, [](int, int, int) { return 0; });
  RTC::CameraImage other = bitmap(2, 2, 24, [](int, int, int) { return 0; });
  other.format = CORBA::string_dup("yuv");
  const struct {
    const RTC::CameraImage* image;
    const char* reason;
  } refused[] = {
      {&shortOne, "a 4x4 image of 24 bits per pixel needs 48 bytes, not 47"},
      {&empty, "needs 0 bytes, not 0"},
      {&deep, "bitmaps of 32 bits per pixel are not shown"},
      {&other, "images of format 'yuv' are not shown"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.reason);
    out = "left over";
    error.clear();
    EXPECT_EQ("", quillon::encodeImage(*r.image, out, error));
    EXPECT_NE(std::string::npos, error.find(r.reason)) << error;
    EXPECT_EQ("", out);
  }
}

float floatAt(const std::string& frame, std::size_t offset) {
  unsigned char b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(frame[offset + i]);
  const std::uint32_t bits = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

RTC::PointCloud cloud(const std::vector<std::vector<double>>& points) {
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

TEST(CloudFrame, FifteenLittleEndianBytesAPointInTheRedGreenBlueOrder) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const RTC::PointCloud c = cloud({{1.5, -2.25, 3.0, 10, 20, 30},
                                   {nan, 0, 0, 1, 1, 1},
                                   {0.5, 0.25, -0.125, -4, 300, 254.9}});
  const struct {
    quillon::ColourOrder order;
    unsigned char first[3];
    unsigned char last[3];
  } orders[] = {
      // The plug-in's depth component: r holds blue, b red.
      {quillon::ColourOrder::BlueGreenRed, {30, 20, 10}, {254, 255, 0}},
      {quillon::ColourOrder::RedGreenBlue, {10, 20, 30}, {0, 255, 254}},
  };
  for (const auto& o : orders) {
    std::string frame;
    ASSERT_EQ(2u, quillon::cloudFrame(c, o.order, 100, frame));
    ASSERT_EQ(2 * quillon::kCloudPointBytes, frame.size());
    EXPECT_EQ(1.5f, floatAt(frame, 0));
    EXPECT_EQ(-2.25f, floatAt(frame, 4));
    EXPECT_EQ(3.0f, floatAt(frame, 8));
    EXPECT_EQ(-0.125f, floatAt(frame, 15 + 8));
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(o.first[i], static_cast<unsigned char>(frame[12 + i])) << i;
      EXPECT_EQ(o.last[i], static_cast<unsigned char>(frame[15 + 12 + i])) << i;
    }
  }
}

TEST(CloudFrame, TakesAtMostTheLimitEvenlyAcrossTheCloud) {
  std::vector<std::vector<double>> points;
  for (int i = 0; i < 10; ++i) points.push_back({static_cast<double>(i), 0, 0, 0, 0, 0});
  const RTC::PointCloud c = cloud(points);
  const struct {
    std::size_t limit;
    std::vector<float> xs;
  } cases[] = {{100, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}, {5, {0, 2, 4, 6, 8}}, {3, {0, 3, 6}}, {1, {0}}, {0, {}}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.limit);
    std::string frame = "stale";
    ASSERT_EQ(k.xs.size(), quillon::cloudFrame(c, quillon::ColourOrder::RedGreenBlue, k.limit, frame));
    ASSERT_EQ(k.xs.size() * quillon::kCloudPointBytes, frame.size());
    for (std::size_t i = 0; i < k.xs.size(); ++i) EXPECT_EQ(k.xs[i], floatAt(frame, i * quillon::kCloudPointBytes));
  }
}

TEST(ScanPoints, BearingsFromTheConfigurationWithoutReadingsThatSayNothing) {
  RTC::RangeData scan;
  scan.config.minAngle = -0.5;
  scan.config.angularRes = 0.25;
  const double readings[] = {1.0, 0.0, std::numeric_limits<double>::infinity(), 2.5, -1.0, 3.0};
  scan.ranges.length(6);
  for (CORBA::ULong i = 0; i < 6; ++i) scan.ranges[i] = readings[i];
  const std::vector<quillon::PolarPoint> points = quillon::scanPoints(scan);
  ASSERT_EQ(3u, points.size());
  const double angles[] = {-0.5, 0.25, 0.75}, ranges[] = {1.0, 2.5, 3.0};
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(angles[i], points[i].angle);
    EXPECT_DOUBLE_EQ(ranges[i], points[i].range);
  }
}

TEST(SeriesValues, EachNumericTypeInItsLabelsOrder) {
  RTC::TimedPose3D pose;
  pose.data.position.x = 1;
  pose.data.position.y = 2;
  pose.data.position.z = 3;
  pose.data.orientation.r = 4;
  pose.data.orientation.p = 5;
  pose.data.orientation.y = 6;
  RTC::TimedAcceleration3D accel;
  accel.data.ax = 7;
  accel.data.ay = 8;
  accel.data.az = 9;
  RTC::TimedAngularVelocity3D gyro;
  gyro.data.avx = 10;
  gyro.data.avy = 11;
  gyro.data.avz = 12;
  RTC::TimedDoubleSeq joints;
  joints.data.length(2);
  joints.data[0] = 13;
  joints.data[1] = 14;
  EXPECT_EQ(std::vector<double>({1, 2, 3, 4, 5, 6}), quillon::seriesValues(pose));
  EXPECT_EQ(std::vector<double>({7, 8, 9}), quillon::seriesValues(accel));
  EXPECT_EQ(std::vector<double>({10, 11, 12}), quillon::seriesValues(gyro));
  EXPECT_EQ(std::vector<double>({13, 14}), quillon::seriesValues(joints));
  EXPECT_EQ(6u, quillon::seriesLabels("IDL:RTC/TimedPose3D:1.0").size());
  EXPECT_EQ(std::vector<std::string>({"ax", "ay", "az"}), quillon::seriesLabels("IDL:RTC/TimedAcceleration3D:1.0"));
  EXPECT_TRUE(quillon::seriesLabels("IDL:RTC/TimedDoubleSeq:1.0").empty());

  RTC::Time tm;
  tm.sec = 12;
  tm.nsec = 250000000;
  EXPECT_DOUBLE_EQ(12.25, quillon::sampleSeconds(tm));
}

TEST(Base64, TheStandardsVectors) {
  const struct {
    const char* bytes;
    const char* text;
  } vectors[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (const auto& v : vectors) EXPECT_EQ(v.text, quillon::base64(v.bytes)) << v.bytes;
  EXPECT_EQ("AP8=", quillon::base64(std::string("\0\xff", 2)));
}

}  // namespace
