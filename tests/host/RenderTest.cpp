// The ray caster and vision-sensor images: colours, depth, row order, orientation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "host/Render.h"

using namespace qhost;

namespace {

// Renders small scenes through a vision sensor and compares the colour and depth buffers with
// values worked out by hand, then tests the ray and shape intersections directly. The fixture
// gives each rendering test a fresh scene with one sensor at the origin; a test adds shapes, calls
// renderVisionSensor and looks up pixels in the shared buffers. The first fixture test checks the
// sensor's orientation, on which the others depend.
const double kPi = 3.14159265358979323846;

// A sensor at the origin looking along world +x with world +z up in the picture.
struct RenderScene : ::testing::Test {
  Scene scene;
  int sensor = -1;
  // Row by row, bottom row first: three floats per pixel in rgb, one in depth. Depth runs from 0
  // at the near plane to 1 at the far plane.
  std::vector<float> rgb, depth;
  const int w = 64, h = 48;

  void SetUp() override {
    SceneObject s;
    s.name = "sensor";
    s.type = kVisionSensor;
    s.vision.width = w;
    s.vision.height = h;
    // The full angle across the picture, 60 degrees, so 30 to either side of the view axis.
    s.vision.viewAngle = kPi / 3;
    s.vision.nearPlane = 0.1;
    // Near and far lie 5 apart, so a surface at distance x along the axis has depth (x - 0.1) / 5.
    s.vision.farPlane = 5.1;
    // Turns the sensor's z axis onto world x and its y axis onto world z. Its x axis then points
    // along world +y, which is left in the picture.
    s.local.rot = rotationFromEuler({kPi / 2, kPi / 2, 0});
    sensor = scene.add(s, -1);
  }

  // What size means depends on the kind: full edge lengths for a box, the radius in x for a
  // sphere. The shape is added at the top level without rotation, so pos is its place in the
  // world.
  void addShape(const std::string& name, ShapeKind kind, Vec3 pos, Vec3 size, Vec3 color) {
    SceneObject o;
    o.name = name;
    o.type = kShape;
    o.shape.kind = kind;
    o.shape.size = size;
    o.shape.color = color;
    o.local.pos = pos;
    scene.add(o, -1);
  }

  Vec3 pixel(int row, int col) const {
    // Row 24, column 32 starts at (24 * 64 + 32) * 3 = 4704. The buffers must have been rendered
    // first.
    size_t k = static_cast<size_t>(row * w + col) * 3;
    return {rgb[k], rgb[k + 1], rgb[k + 2]};
  }
  bool isColor(int row, int col, Vec3 c) const {
    Vec3 p = pixel(row, col);
    // The buffer holds floats, so the expected colour is narrowed before the exact comparison.
    // This works because a hit shape's colour is written without shading.
    return p.x == static_cast<float>(c.x) && p.y == static_cast<float>(c.y) && p.z == static_cast<float>(c.z);
  }
};

}  // namespace

TEST_F(RenderScene, SensorFrameLooksAlongWorldX) {
  Pose p = scene.worldPose(sensor);
  Vec3 z = p.rot * Vec3(0, 0, 1), y = p.rot * Vec3(0, 1, 0);
  EXPECT_NEAR(1, z.x, 1e-12);
  EXPECT_NEAR(1, y.z, 1e-12);
}

TEST_F(RenderScene, BoxStraightAheadIsAtTheCentreWithItsDepth) {
  addShape("red", ShapeKind::Box, {2, 0, 0}, {0.5, 0.5, 0.5}, {1, 0, 0});
  // The return value tells whether the sensor saw an object; it is false when there is only
  // background.
  EXPECT_TRUE(renderVisionSensor(scene, sensor, rgb, depth));
  ASSERT_EQ(static_cast<size_t>(w * h * 3), rgb.size());
  ASSERT_EQ(static_cast<size_t>(w * h), depth.size());
  EXPECT_TRUE(isColor(h / 2, w / 2, {1, 0, 0}));
  // The box's face at x = 1.75, between near 0.1 and far 5.1.
  EXPECT_NEAR((1.75 - 0.1) / 5.0, depth[static_cast<size_t>(h / 2 * w + w / 2)], 1e-6);
  // Corners see the black background at the far plane.
  EXPECT_TRUE(isColor(0, 0, {0, 0, 0}));
  EXPECT_EQ(1.0f, depth[0]);
}

TEST_F(RenderScene, DepthIsAlongTheViewAxisNotTheRay) {
  addShape("wall", ShapeKind::Plane, {3, 0, 0}, {0, 0, 0}, {1, 1, 1});
  // A plane's normal is its local z axis, so a quarter turn about y points it along x. Its zero
  // size makes it unbounded, which lets the corner rays hit it too.
  scene.find(scene.handleOf("wall"))->local.rot = rotationY(kPi / 2);  // plane facing the sensor
  renderVisionSensor(scene, sensor, rgb, depth);
  float expected = static_cast<float>((3 - 0.1) / 5.0);
  // The four corners and the centre must agree. Near the side edges a ray to the wall is about 3 /
  // cos 30 = 3.46 long, which would give 0.67 instead of 0.58 if depth followed the ray.
  for (int k : {0, w - 1, (h - 1) * w, h * w - 1, h / 2 * w + w / 2}) EXPECT_NEAR(expected, depth[k], 1e-5) << k;
}

TEST_F(RenderScene, FirstBufferRowIsTheBottomOfThePicture) {
  addShape("high", ShapeKind::Sphere, {2, 0, 0.5}, {0.2, 0, 0}, {0, 1, 0});
  renderVisionSensor(scene, sensor, rgb, depth);
  // Start values outside the picture, so the first match replaces both; lastRow still at -1 means
  // that no pixel matched.
  int firstRow = h, lastRow = -1;
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col)
      if (isColor(row, col, {0, 1, 0})) {
        firstRow = std::min(firstRow, row);
        lastRow = std::max(lastRow, row);
      }
  ASSERT_GE(lastRow, 0) << "sphere not seen";
  // The sphere reaches from z = 0.3 to 0.7, wholly above the view axis, so no pixel of the lower
  // half may show it.
  EXPECT_GE(firstRow, h / 2);  // an object above the view axis fills the last rows of the buffer
  EXPECT_LT(lastRow, h);
}

TEST_F(RenderScene, WorldLeftIsPictureLeftAndTheViewAngleIsHorizontal) {
  // 25 degrees to the left, inside the 30-degree half angle across.
  double y = 2 * std::tan(25 * kPi / 180);
  // At this distance a column covers about 2 * 2 * tan 30 / 64 = 0.036, so a box 0.04 wide cannot
  // slip between two columns.
  addShape("left", ShapeKind::Box, {2, y, 0}, {0.02, 0.04, 0.2}, {0, 0, 1});
  renderVisionSensor(scene, sensor, rgb, depth);
  int seenCol = -1;
  // The height is even, so the view axis passes between two rows and both are searched.
  for (int col = 0; col < w; ++col)
    if (isColor(h / 2, col, {0, 0, 1}) || isColor(h / 2 - 1, col, {0, 0, 1})) seenCol = col;
  // Expected column: w/2 * (1 - tan 25 / tan 30) = 6.2.
  EXPECT_GE(seenCol, 5);
  EXPECT_LE(seenCol, 7);
}

TEST_F(RenderScene, NothingNearerThanTheNearPlaneOrBeyondTheFarPlane) {
  // This box ends at x = 0.06, before the near plane at 0.1, and the next begins at 5.75, beyond
  // the far plane at 5.1.
  addShape("tooNear", ShapeKind::Box, {0.05, 0, 0}, {0.02, 0.02, 0.02}, {1, 1, 1});
  addShape("tooFar", ShapeKind::Box, {6, 0, 0}, {0.5, 0.5, 0.5}, {1, 1, 1});
  EXPECT_FALSE(renderVisionSensor(scene, sensor, rgb, depth));
  for (float d : depth) ASSERT_EQ(1.0f, d);
  scene.background = {0.25, 0.5, 0.75};
  renderVisionSensor(scene, sensor, rgb, depth);
  EXPECT_TRUE(isColor(h / 2, w / 2, {0.25, 0.5, 0.75}));
}

TEST_F(RenderScene, NonSensorGivesNothing) {
  addShape("box", ShapeKind::Box, {2, 0, 0}, {0.5, 0.5, 0.5}, {1, 0, 0});
  // The handle exists but belongs to a shape; 42 below belongs to no object. Both must fail
  // without filling the buffers.
  EXPECT_FALSE(renderVisionSensor(scene, scene.handleOf("box"), rgb, depth));
  EXPECT_TRUE(rgb.empty());
  EXPECT_FALSE(renderVisionSensor(scene, 42, rgb, depth));
}

TEST(Intersect, EachShapeAlongTheXAxis) {
  struct Case {
    ShapeKind kind;
    Vec3 size;
    std::vector<double> crossings;
  } cases[] = {
      {ShapeKind::Box, {1, 2, 2}, {4.5, 5.5}},
      {ShapeKind::Sphere, {0.5, 0, 0}, {4.5, 5.5}},
      {ShapeKind::Cylinder, {0.5, 0, 2}, {4.5, 5.5}},
  };
  for (const Case& c : cases) {
    ShapeData s;
    s.kind = c.kind;
    s.size = c.size;
    std::vector<double> out;
    // The ray starts 5 before the centre, so a half extent of 0.5 gives 4.5 on entry and 5.5 on
    // exit. A box reaches that with edge 1, the round shapes with radius 0.5.
    intersectShape(s, {-5, 0, 0}, {1, 0, 0}, out);
    ASSERT_EQ(c.crossings.size(), out.size()) << static_cast<int>(c.kind);
    // The order of the crossings is not part of what is tested, so they are sorted first.
    std::sort(out.begin(), out.end());
    for (size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(c.crossings[i], out[i], 1e-12);
  }
}

TEST(Intersect, PlanesAndCylinderCaps) {
  ShapeData plane;
  plane.kind = ShapeKind::Plane;
  plane.size = {1, 1, 0};
  std::vector<double> out;
  intersectShape(plane, {0.2, 0.2, 3}, {0, 0, -1}, out);
  ASSERT_EQ(1u, out.size());
  EXPECT_NEAR(3, out[0], 1e-12);
  out.clear();
  // A plane of size 1 reaches 0.5 from its centre: 0.2 above is inside, 0.7 is not.
  intersectShape(plane, {0.7, 0, 3}, {0, 0, -1}, out);  // outside the bounded plane
  EXPECT_TRUE(out.empty());
  plane.size = {0, 0, 0};
  intersectShape(plane, {70, 0, 3}, {0, 0, -1}, out);  // unbounded
  EXPECT_EQ(1u, out.size());
  out.clear();
  intersectShape(plane, {0, 0, 3}, {1, 0, 0}, out);  // parallel
  EXPECT_TRUE(out.empty());
  ShapeData cyl;
  cyl.kind = ShapeKind::Cylinder;
  cyl.size = {0.5, 0, 2};
  // This ray runs along the cylinder's axis and misses the curved side, so both crossings are
  // caps: z = 1 at distance 4 and z = -1 at 6.
  intersectShape(cyl, {0, 0, 5}, {0, 0, -1}, out);
  std::sort(out.begin(), out.end());
  ASSERT_EQ(2u, out.size());
  EXPECT_NEAR(4, out[0], 1e-12);
  EXPECT_NEAR(6, out[1], 1e-12);
}

TEST(RayCaster, ExcludesTheSubtreeAndKeepsTheNearestHit) {
  Scene scene;
  SceneObject root;
  root.name = "scanner";
  root.type = kShape;
  root.shape.size = {0.2, 0.2, 0.2};
  int r = scene.add(root, -1);
  SceneObject far = root, nearBox = root;
  far.name = "far";
  far.local.pos = {4, 0, 0};
  far.shape.color = {0, 1, 0};
  nearBox.name = "near";
  nearBox.local.pos = {2, 0, 0};
  nearBox.shape.color = {1, 0, 0};
  // The farther box is added first, so a caster that kept the first hit instead of the nearest
  // would fail.
  scene.add(far, -1);
  scene.add(nearBox, -1);
  RayCaster caster(scene, r);
  RayHit hit;
  ASSERT_TRUE(caster.cast({0, 0, 0}, {1, 0, 0}, 0, 10, hit));
  // The near box is 0.2 wide around x = 2, so its front face is at 1.9. The next cast stops at
  // 1.5, short of it.
  EXPECT_NEAR(1.9, hit.distance, 1e-12);
  EXPECT_EQ(scene.handleOf("near"), hit.handle);
  EXPECT_FALSE(caster.cast({0, 0, 0}, {1, 0, 0}, 0, 1.5, hit));
  EXPECT_FALSE(caster.cast({0, 0, 0}, {-1, 0, 0}, 0, 10, hit));  // its own box is not seen
  // With -1 nothing is left out. The ray starts inside the scanner's own box and hits its wall
  // from within, at 0.1.
  RayCaster all(scene, -1);
  ASSERT_TRUE(all.cast({0, 0, 0}, {-1, 0, 0}, 0, 10, hit));
  EXPECT_NEAR(0.1, hit.distance, 1e-12);
}
