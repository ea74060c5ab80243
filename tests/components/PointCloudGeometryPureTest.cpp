#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "components/PointCloudGeometry.h"

namespace {

// The shape of RTC::PointCloudPoint, so that the geometry is checked without
// the middleware.
struct Xyz {
  double x, y, z;
};
struct Rgb {
  double r, g, b;
};
struct Point {
  Xyz point;
  Rgb colour;
};

std::vector<Point> cloud(const std::vector<float>& depth, const std::vector<float>& rgb, int width, int height,
                         double a) {
  std::vector<Point> points(width * height, Point{{-1, -1, -1}, {-1, -1, -1}});
  quillon::fillPointCloud(depth.data(), rgb.data(), width, height, a, points);
  return points;
}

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

TEST(RayPoint, PlacesTheDepthAlongTheRay) {
  const quillon::RayPoint p = quillon::rayPoint(2.0, 0.3, -0.7);
  EXPECT_DOUBLE_EQ(2.0 * std::cos(0.3) * std::cos(-0.7), p.x);
  EXPECT_DOUBLE_EQ(2.0 * std::cos(0.3) * std::sin(-0.7), p.y);
  EXPECT_DOUBLE_EQ(2.0 * std::sin(0.3), p.z);
  EXPECT_NEAR(2.0, std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 1e-12);
}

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

TEST(FillPointCloud, KeepsFarPlanePixelsAndTheRawDepthScale) {
  // Depth 1.0 is the sensor's far limit; it still gives a point, unscaled.
  const std::vector<Point> points = cloud({1.0f}, {0.0f, 0.0f, 0.0f}, 1, 1, 0.9948);
  EXPECT_DOUBLE_EQ(1.0, points[0].point.x);
}

}  // namespace
