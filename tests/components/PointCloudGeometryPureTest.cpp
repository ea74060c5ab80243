/*
 * Checks how depth and colour floats become a cloud of points: the angle of each ray, the depth
 * placed along it, and the fill of a whole picture. The small tests go through cloud(), which
 * resets a RayTable to a size and step before filling, and compare with numbers worked out by
 * hand. The sweeping tests feed seeded random Sensor data to each supported fill and to the plain
 * reference loop, then compare the two clouds bit by bit, including one extra point that must stay
 * as it was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "components/PointCloudGeometry.h"
#include "tests/components/ReferenceKernels.h"

namespace {

// The shape of RTC::PointCloudPoint, so that the geometry is checked without
// the middleware.
struct Xyz {
  double x, y, z;
};
struct Rgb {
  double r, g, b;
};
// Must stay six doubles in a row without padding: the fills are handed a pointer to the first x
// and write on from there, and firstDifference compares the raw bytes of whole points.
struct Point {
  Xyz point;
  Rgb colour;
};

// Needs width * height depths and three times as many colour values, since the fill gets bare
// pointers and no lengths.
std::vector<Point> cloud(const std::vector<float>& depth, const std::vector<float>& rgb, int width, int height,
                         double a) {
  // Colours come out in 0 to 255, so a colour of -1 left after the fill betrays a point that was
  // skipped.
  std::vector<Point> points(width * height, Point{{-1, -1, -1}, {-1, -1, -1}});
  quillon::RayTable rays;
  rays.reset(width, height, a);
  quillon::fillPointCloud(depth.data(), rgb.data(), rays, points.data());
  return points;
}

// The angle is (index - size / 2) * a with an integer half. Size 4 has its centre at index 2 and
// so runs from -2a to a, lopsided, while size 5 has the same centre and runs evenly from -2a to
// 2a.
TEST(RayAngle, StepsFromTheCentreWithIntegerHalfSizes) {
  const double a = 0.25;
  const double across4[] = {-2 * a, -a, 0, a};
  for (int j = 0; j < 4; ++j) {
    EXPECT_DOUBLE_EQ(across4[j], quillon::rayAngle(j, 4, a)) << "column " << j;
  }
  const double down2[] = {-a, 0};
  for (int i = 0; i < 2; ++i) {
    EXPECT_DOUBLE_EQ(down2[i], quillon::rayAngle(i, 2, a)) << "row " << i;
  }
  const double across5[] = {-2 * a, -a, 0, a, 2 * a};
  for (int j = 0; j < 5; ++j) {
    EXPECT_DOUBLE_EQ(across5[j], quillon::rayAngle(j, 5, a)) << "column " << j;
  }
}

// The arguments are the depth, then cosine and sine of the vertical angle (0.3), then those of the
// horizontal one (-0.7). As squared sine and cosine add up to 1, the point lies at distance 2 from
// the origin, give or take rounding.
TEST(RayPoint, PlacesTheDepthAlongTheRay) {
  const quillon::RayPoint p = quillon::rayPoint(2.0, std::cos(0.3), std::sin(0.3), std::cos(-0.7), std::sin(-0.7));
  EXPECT_DOUBLE_EQ(2.0 * std::cos(0.3) * std::cos(-0.7), p.x);
  EXPECT_DOUBLE_EQ(2.0 * std::cos(0.3) * std::sin(-0.7), p.y);
  EXPECT_DOUBLE_EQ(2.0 * std::sin(0.3), p.z);
  EXPECT_NEAR(2.0, std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 1e-12);
}

// The centre of 5 x 3 is column 5 / 2 = 2 in row 3 / 2 = 1, index 7, where both angles are 0.
// Pixel 0 is off centre both ways, so its y and z show that the angles are really applied.
TEST(FillPointCloud, PutsTheCentrePixelOnTheXAxis) {
  const int width = 5;
  const int height = 3;
  std::vector<float> depth(width * height, 0.25f);
  depth[1 * width + 2] = 0.75f;
  const std::vector<Point> points = cloud(depth, std::vector<float>(width * height * 3, 0.0f), width, height, 0.9948);
  const Point& centre = points[1 * width + 2];
  EXPECT_DOUBLE_EQ(0.75, centre.point.x);
  EXPECT_DOUBLE_EQ(0.0, centre.point.y);
  EXPECT_DOUBLE_EQ(0.0, centre.point.z);
  EXPECT_NE(0.0, points[0].point.y);
  EXPECT_NE(0.0, points[0].point.z);
}

// Input pixel k gives point k, with no reversal of rows. Each depth is different, so a mirrored or
// transposed picture would fail. Pixel 0, for instance, has depth 1, v = -0.1 and h = -0.2, which
// puts its z at -sin(0.1), about -0.0998.
TEST(FillPointCloud, FollowsTheHostPixelOrderForFourByTwo) {
  const int width = 4;
  const int height = 2;
  const double a = 0.1;
  std::vector<float> depth(width * height);
  for (int k = 0; k < width * height; ++k) depth[k] = 1.0f + 0.5f * k;
  const std::vector<Point> points = cloud(depth, std::vector<float>(width * height * 3, 0.0f), width, height, a);
  for (int i = 0; i < height; ++i) {
    for (int j = 0; j < width; ++j) {
      const int k = i * width + j;
      const double d = depth[k];
      const double v = (i - 1) * a;
      const double h = (j - 2) * a;
      EXPECT_DOUBLE_EQ(d * std::cos(v) * std::cos(h), points[k].point.x) << "pixel " << k;
      EXPECT_DOUBLE_EQ(d * std::cos(v) * std::sin(h), points[k].point.y) << "pixel " << k;
      EXPECT_DOUBLE_EQ(d * std::sin(v), points[k].point.z) << "pixel " << k;
    }
  }
}

// With a step of 0 each angle is 0, so x is the depth times 1. The expected value is the widened
// float, because 0.1f as a double is not 0.1.
TEST(FillPointCloud, ZeroResolutionPutsEveryPointOnTheXAxis) {
  const int width = 3;
  const int height = 2;
  const std::vector<float> depth = {0.0f, 0.1f, 0.2f, 0.3f, 1.0f, 0.5f};
  const std::vector<Point> points = cloud(depth, std::vector<float>(width * height * 3, 0.0f), width, height, 0.0);
  for (int k = 0; k < width * height; ++k) {
    EXPECT_DOUBLE_EQ(static_cast<double>(depth[k]), points[k].point.x);
    EXPECT_DOUBLE_EQ(0.0, points[k].point.y);
    EXPECT_DOUBLE_EQ(0.0, points[k].point.z);
  }
}

// The input runs red, green, blue, but the field r receives blue and b receives red. Channels are
// scaled by 255 and truncated: 0.5 gives 127.5 and so 127, 0.999 gives 254, 0.25 gives 63.
TEST(FillPointCloud, ColourComponentsAreBlueGreenRedInDeclaredOrder) {
  const std::vector<float> rgb = {1.0f, 0.5f, 0.0f, 0.999f, 0.0f, 0.25f};
  const std::vector<Point> points = cloud({1.0f, 1.0f}, rgb, 2, 1, 0.5);
  EXPECT_DOUBLE_EQ(0.0, points[0].colour.r);
  EXPECT_DOUBLE_EQ(127.0, points[0].colour.g);
  EXPECT_DOUBLE_EQ(255.0, points[0].colour.b);
  EXPECT_DOUBLE_EQ(63.0, points[1].colour.r);
  EXPECT_DOUBLE_EQ(0.0, points[1].colour.g);
  EXPECT_DOUBLE_EQ(254.0, points[1].colour.b);
}

// The only pixel of a 1 x 1 picture is at index 1 / 2 = 0, its centre, so x equals the depth
// whatever the step.
TEST(FillPointCloud, KeepsFarPlanePixelsAndTheRawDepthScale) {
  // Depth 1.0 is the sensor's far limit; it still gives a point, unscaled.
  const std::vector<Point> points = cloud({1.0f}, {0.0f, 0.0f, 0.0f}, 1, 1, 0.9948);
  EXPECT_DOUBLE_EQ(1.0, points[0].point.x);
}

// Depths in [0, 1.5) with some at 0 and at the far limit 1; colour channels
// in [-1, 2) with some exactly on k / 255 and some beyond int or NaN.
struct Sensor {
  // The same seed gives the same data within a run, so a failure can be repeated. Widening to
  // size_t comes before the multiplication, which keeps the product out of int.
  Sensor(int width, int height, unsigned seed) : depth(static_cast<size_t>(width) * height), rgb(3 * depth.size()) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.5f);
    std::uniform_real_distribution<float> channel(-1.0f, 2.0f);
    std::uniform_int_distribution<int> pick(0, 15);
    for (float& d : depth) {
      const int k = pick(random);
      // About one depth in sixteen is 0 and one in sixteen is 1.
      d = k == 0 ? 0.0f : k == 1 ? 1.0f : unit(random);
    }
    for (float& c : rgb) {
      const int k = pick(random);
      // 17 times 0 to 15 reaches from 0 to 255 in even steps, so these values sit on a truncation
      // edge: a pick of 3 gives 51 / 255.
      c = k == 0 ? static_cast<float>(pick(random) * 17) / 255.0f
        : k == 1 ? 1e10f
        : k == 2 ? std::numeric_limits<float>::quiet_NaN()
                 : channel(random);
    }
  }
  // Must be declared before rgb, whose initializer reads depth.size(); members are initialized in
  // order of declaration.
  std::vector<float> depth;
  std::vector<float> rgb;
};

// A point past the end, which a fill must leave alone, and the bits to fill
// the points with beforehand.
const Point unwritten = {{-7, -7, -7}, {-7, -7, -7}};

// Empty when both clouds hold the same bits; else the first point that differs.
std::string firstDifference(const std::vector<Point>& expected, const std::vector<Point>& actual, int width) {
  for (size_t k = 0; k < expected.size(); ++k) {
    // Comparing bytes tells -0 from 0, which == would not, and accepts equal NaN bits, which ==
    // would refuse. The last point is the extra one, so a write past the end is reported as row
    // height, column 0.
    if (std::memcmp(&expected[k], &actual[k], sizeof(Point)) == 0) continue;
    const Point& e = expected[k];
    const Point& a = actual[k];
    // std::to_string prints six decimals, so points that differ only in their last bits can look
    // alike in this message.
    return "point " + std::to_string(k) + " (row " + std::to_string(k / width) + ", column " +
           std::to_string(k % width) + "): " + std::to_string(a.point.x) + " " + std::to_string(a.point.y) + " " +
           std::to_string(a.point.z) + " / " + std::to_string(a.colour.r) + " " + std::to_string(a.colour.g) + " " +
           std::to_string(a.colour.b) + ", literal loop " + std::to_string(e.point.x) + " " +
           std::to_string(e.point.y) + " " + std::to_string(e.point.z) + " / " + std::to_string(e.colour.r) + " " +
           std::to_string(e.colour.g) + " " + std::to_string(e.colour.b);
  }
  return "";
}

// The extra point at the end keeps its -7s and serves as the expected value for the one past the
// end of each tested fill.
std::vector<Point> literalCloud(const Sensor& s, int width, int height, double step) {
  std::vector<Point> points(static_cast<size_t>(width) * height + 1, unwritten);
  reference::fillPointCloud(s.depth.data(), s.rgb.data(), width, height, step, points.data());
  return points;
}

// The step is the angle in radians between neighbouring pixels, the same across and down.
struct Picture {
  int width;
  int height;
  double step;
};

// Odd and even sizes, widths around the eight-point groups of the vector
// form, steps of zero (both signs), small, the default, negative and wide.
const Picture pictures[] = {
    {1, 1, 0.9948},  {2, 1, 0.25},      {3, 2, 0.0},        {4, 2, -0.0},       {5, 3, 0.9948},
    {7, 5, -0.3},    {8, 4, 1e-5},      {9, 9, 3.0},        {13, 6, 0.0015},    {15, 2, 0.5},
    {16, 3, -0.02},  {17, 4, 0.9948},   {64, 48, 0.9948},   {161, 121, 0.004},  {640, 480, 0.0015},
    {640, 480, 0.9948}, {1281, 3, 0.0012}};

TEST(CloudFills, EverySupportedOneGivesTheLiteralLoopsBits) {
  unsigned seed = 1;
  for (const Picture& p : pictures) {
    const Sensor s(p.width, p.height, seed++);
    const std::vector<Point> expected = literalCloud(s, p.width, p.height, p.step);
    quillon::RayTable rays;
    rays.reset(p.width, p.height, p.step);
    for (int f = 0; f < quillon::cloudFillCount; ++f) {
      const quillon::CloudFill& fill = quillon::cloudFills[f];
      // A form this CPU lacks the instructions for must be skipped, as running it could end the
      // whole test program.
      if (!fill.supported()) continue;
      // Made afresh for each form, so that results left by the form before cannot hide a point
      // this one misses.
      std::vector<Point> actual(expected.size(), unwritten);
      fill.run(s.depth.data(), s.rgb.data(), rays, &actual[0].point.x);
      EXPECT_EQ("", firstDifference(expected, actual, p.width))
          << fill.name << " at " << p.width << " x " << p.height << ", step " << p.step;
    }
  }
}

// A table made for one step and then given others follows each, to the bit:
// -0 after 0 gives points whose z is -0 above the centre row.
TEST(RayTable, ANewStepGivesTheLiteralLoopsBitsForIt) {
  const int width = 6;
  const int height = 5;
  const Sensor s(width, height, 42);
  quillon::RayTable rays;
  rays.reset(width, height, 0.9948);
  // The first step repeats the one given to reset. 0.0 and -0.0 compare equal, yet row 3 gets the
  // angle (3 - 2) * -0.0 = -0.0, so a table that skips the update for an equal step would keep the
  // wrong sign.
  const double steps[] = {0.9948, 0.25, 0.0, -0.0, 0.0, 0.25};
  for (double step : steps) {
    rays.setStep(step);
    std::vector<Point> actual(static_cast<size_t>(width) * height + 1, unwritten);
    quillon::fillPointCloud(s.depth.data(), s.rgb.data(), rays, actual.data());
    EXPECT_EQ("", firstDifference(literalCloud(s, width, height, step), actual, width))
        << "step " << step << (std::signbit(step) ? " (negative)" : "");
  }
}

// One side of 0 or less empties both: 4 x -2 reports 0 x 0. The fill is then given a single float
// and a single point, and must write nothing.
TEST(RayTable, ANonPositiveSizeGivesAnEmptyPicture) {
  const int sizes[][2] = {{0, 3}, {3, 0}, {-2, 4}, {4, -2}};
  for (const auto& size : sizes) {
    quillon::RayTable rays;
    rays.reset(size[0], size[1], 0.5);
    EXPECT_EQ(0, rays.width()) << size[0] << " x " << size[1];
    EXPECT_EQ(0, rays.height()) << size[0] << " x " << size[1];
    std::vector<Point> untouched(1, unwritten);
    const float value = 0.5f;
    quillon::fillPointCloud(&value, &value, rays, untouched.data());
    EXPECT_EQ(-7.0, untouched[0].point.x);
  }
}

}  // namespace
