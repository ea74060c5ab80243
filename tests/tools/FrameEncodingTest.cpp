// The viewer's own conversions: cloud frames byte by byte, scans, seconds
// and base64.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/tools/Pictures.h"
#include "tools/view/FrameEncoding.h"

namespace {

// Puts a float together from four bytes, lowest first, so the result does not depend on the byte
// order of the machine running the test.
float floatAt(const std::string& frame, std::size_t offset) {
  unsigned char b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(frame[offset + i]);
  // The top byte is widened before the shift: as a promoted int, a value of 128 or more would be
  // shifted into the sign bit.
  const std::uint32_t bits = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

TEST(CloudFrame, FifteenLittleEndianBytesAPointInTheRedGreenBlueOrder) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The point with a NaN coordinate is dropped, which leaves two. The last point's colours show
  // the conversion to bytes: -4 becomes 0, 300 becomes 255 and 254.9 is cut to 254.
  const RTC::PointCloud c = ttest::pointCloud({{1.5, -2.25, 3.0, 10, 20, 30},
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
    // The second kept point starts at byte 15, directly behind the first, and its z lies 8 bytes
    // further on.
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
  const RTC::PointCloud c = ttest::pointCloud(points);
  const struct {
    std::size_t limit;
    // The x of a point is its index, so the lists name the points taken: a limit of 3 takes 0, 3
    // and 6 of the ten, evenly spaced from the first, and a limit of 0 takes none.
    std::vector<float> xs;
  } cases[] = {{100, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}, {5, {0, 2, 4, 6, 8}}, {3, {0, 3, 6}}, {1, {0}}, {0, {}}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.limit);
    // The old content must be gone even when no point is taken.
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
  // Zero, infinity and -1 are left out, but the others keep the bearing of their own index: 2.5 at
  // index 3 lies at -0.5 + 3 * 0.25 = 0.25.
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

TEST(SampleSeconds, SecondsAndNanoseconds) {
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
  // The length is given because the text starts with a zero byte, which would otherwise end it at
  // once.
  EXPECT_EQ("AP8=", quillon::base64(std::string("\0\xff", 2)));
}

}  // namespace
