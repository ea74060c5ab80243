// The conversions the viewer and the snapshots share: pictures read back by
// libpng's own reader, point colours in either order, numeric rows.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "tests/tools/Pictures.h"
#include "tools/SampleConversions.h"

namespace {

// Feeds small hand-made samples to the conversion functions and checks the results against values
// worked out in the test. Images go from ttest::bitmap through encodeImage and come back through
// decodePng, so the encoder is not checked by its own code. Colours, order words and numeric rows
// are compared directly, including the inputs that are refused. Each test builds its own data and
// none depends on another.
TEST(EncodeImage, BitmapsBecomePngsOfTheSamePixelsTopRowFirst) {
  // Blue, green, red bytes that differ in every pixel and channel.
  const auto bgr = [](int x, int y, int c) { return 40 * c + 7 * x + 50 * y; };
  // The largest value is 40 * 2 + 7 * 4 + 50 * 2 = 208, so nothing wraps when it is stored in a
  // byte and the formula can be compared as it is.
  const RTC::CameraImage colour = ttest::bitmap(5, 3, 24, bgr);
  const RTC::CameraImage grey = ttest::bitmap(4, 2, 8, [](int x, int y, int) { return 30 * x + 100 * y; });
  std::string png, error;
  ASSERT_EQ("image/png", quillon::encodeImage(colour, png, error)) << error;
  ttest::Decoded d = ttest::decodePng(png);
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(5u, d.width);
  ASSERT_EQ(3u, d.height);
  // The bitmap stores blue first and the decoded picture red first, so channel c is compared with
  // 2 - c. At x = 1, y = 2 the red value is 80 + 7 + 100 = 187. The row index is the same on both
  // sides, so a flipped picture would fail.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      for (int c = 0; c < 3; ++c)
        EXPECT_EQ(bgr(x, y, 2 - c), d.rgb[(y * 5 + x) * 3 + c]) << x << "," << y << " channel " << c;

  // png still holds the colour picture, so the encoder has to replace the contents rather than add
  // to them.
  ASSERT_EQ("image/png", quillon::encodeImage(grey, png, error)) << error;
  d = ttest::decodePng(png);
  ASSERT_TRUE(d.ok);
  // A grey value comes back in all three channels: the pixel at x = 3, y = 1 is 190 in red, green
  // and blue.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(30 * x + 100 * y, d.rgb[(y * 4 + x) * 3 + c]);
}

TEST(EncodeImage, PassesEncodedImagesAndRefusesWhatItCannotShow) {
  RTC::CameraImage jpeg = ttest::bitmap(2, 2, 24, [](int, int, int) { return 1; });
  jpeg.format = CORBA::string_dup("jpeg");
  // These four bytes are no real JPEG and fewer than the 12 that a 2x2 bitmap of 24 bits would
  // need. They still come out unchanged, so encoded images are neither decoded nor measured.
  jpeg.pixels.length(4);
  for (CORBA::ULong i = 0; i < 4; ++i) jpeg.pixels[i] = static_cast<CORBA::Octet>(0xf0 + i);
  std::string out, error;
  EXPECT_EQ("image/jpeg", quillon::encodeImage(jpeg, out, error));
  EXPECT_EQ(std::string("\xf0\xf1\xf2\xf3"), out);

  RTC::CameraImage shortOne = ttest::bitmap(4, 4, 24, [](int, int, int) { return 0; });
  // One byte less than the 4 * 4 * 3 = 48 that the size calls for.
  shortOne.pixels.length(47);
  // The length agrees with the size here, 0 and 0, so an empty picture has to be refused by a
  // check of its own.
  RTC::CameraImage empty = ttest::bitmap(0, 0, 24, [](int, int, int) { return 0; });
  RTC::CameraImage deep = ttest::bitmap(2, 2, 32, [](int, int, int) { return 0; });
  RTC::CameraImage other = ttest::bitmap(2, 2, 24, [](int, int, int) { return 0; });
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
    // Filled beforehand to show that a refusal empties the output, so a caller cannot take an
    // earlier picture for the new one.
    out = "left over";
    error.clear();
    EXPECT_EQ("", quillon::encodeImage(*r.image, out, error));
    EXPECT_NE(std::string::npos, error.find(r.reason)) << error;
    EXPECT_EQ("", out);
  }
}

// Values are cut to 0..255 and lose their fraction: -4 gives 0, 300 gives 255 and 254.9 gives 254.
// NaN gives 0; it needs care because converting it straight to an integer type is undefined in
// C++.
TEST(PointColour, RedGreenBlueFromEitherOrderClampedToBytes) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double r, g, b;
    quillon::ColourOrder order;
    unsigned char red, green, blue;
  } cases[] = {
      // The plug-in's depth component: r holds blue, b red.
      {30, 20, 10, quillon::ColourOrder::BlueGreenRed, 10, 20, 30},
      {30, 20, 10, quillon::ColourOrder::RedGreenBlue, 30, 20, 10},
      {-4, 300, 254.9, quillon::ColourOrder::BlueGreenRed, 254, 255, 0},
      {nan, 255, 0.5, quillon::ColourOrder::RedGreenBlue, 0, 255, 0},
  };
  for (const auto& c : cases) {
    RTC::RGBColour colour;
    colour.r = c.r;
    colour.g = c.g;
    colour.b = c.b;
    const quillon::Rgb rgb = quillon::pointColour(colour, c.order);
    EXPECT_EQ(c.red, rgb.red) << c.r << " " << c.g << " " << c.b;
    EXPECT_EQ(c.green, rgb.green) << c.r << " " << c.g << " " << c.b;
    EXPECT_EQ(c.blue, rgb.blue) << c.r << " " << c.g << " " << c.b;
  }
}

// Starts with the order that "bgr" does not mean, so the first call has to write its result.
// Matching is exact: capitals and a trailing space are refused, and the variable is then left
// untouched.
TEST(ParseColourOrder, TheTwoWordsOnly) {
  quillon::ColourOrder order = quillon::ColourOrder::RedGreenBlue;
  EXPECT_TRUE(quillon::parseColourOrder("bgr", order));
  EXPECT_EQ(quillon::ColourOrder::BlueGreenRed, order);
  EXPECT_TRUE(quillon::parseColourOrder("rgb", order));
  EXPECT_EQ(quillon::ColourOrder::RedGreenBlue, order);
  for (const char* text : {"", "RGB", "brg", "rgb "}) {
    EXPECT_FALSE(quillon::parseColourOrder(text, order)) << text;
    EXPECT_EQ(quillon::ColourOrder::RedGreenBlue, order) << "left as it was";
  }
}

// Every field gets a different number, so two swapped fields would show. position.y and
// orientation.y are separate values, 2 and 6, and the position comes first in the row.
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
  // A sequence has no fixed length, so its type alone cannot give labels. The list is empty,
  // whereas a pose has six labels for its six values.
  EXPECT_TRUE(quillon::seriesLabels("IDL:RTC/TimedDoubleSeq:1.0").empty());

}

}  // namespace
