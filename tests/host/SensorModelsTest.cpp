// Accelerometer, gyro and range-scanner models and the tubes they write into.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "host/SensorModels.h"

using namespace qhost;

namespace {
const double kPi = 3.14159265358979323846;

// The tolerance applies to each axis on its own, not to the distance between the points, and
// EXPECT lets a failing call report all the axes that are off.
void expectNear(const Vec3& a, const Vec3& b, double tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// Builds an object that belongs to no scene yet; its handle exists only once Scene::add has
// returned it. Fields not set here keep their defaults, so callers fill in pose, size or range
// before or after adding it.
SceneObject named(const std::string& name, ObjectType type, ModelKind model = ModelKind::None) {
  SceneObject o;
  o.name = name;
  o.type = type;
  o.model.kind = model;
  return o;
}

// Copies the bytes instead of casting the pointer, since a char buffer promises no float
// alignment. The division rounds down, so bytes that don't fill a whole float are dropped: 12
// bytes give 3 floats.
std::vector<float> floats(const std::vector<char>& message) {
  std::vector<float> out(message.size() / sizeof(float));
  std::memcpy(out.data(), message.data(), out.size() * sizeof(float));
  return out;
}
}  // namespace

TEST(SensorModels, TubeNamesFollowTheModelName) {
  struct Case {
    const char* name;
    ModelKind kind;
    const char* tube;
  } cases[] = {{"Accelerometer", ModelKind::Accelerometer, "accelerometerData-1"},
               {"Accelerometer#2", ModelKind::Accelerometer, "accelerometerData2"},
               {"Gyro", ModelKind::Gyro, "gyroData-1"},
               {"Gyro#0", ModelKind::Gyro, "gyroData0"},
               {"Hokuyo", ModelKind::RangeScanner, "Hokuyo_HOKUYO"},
               {"Hokuyo#1", ModelKind::RangeScanner, "Hokuyo#1_HOKUYO"}};
  // For the accelerometer and gyro the number behind '#' ends the tube name, with -1 where there
  // is no '#'. The range scanner keeps its whole object name, '#1' included, and gets a suffix.
  for (const Case& c : cases) EXPECT_EQ(c.tube, modelTubeName(named(c.name, kDummy, c.kind))) << c.name;
}

TEST(SensorModels, AccelerometerReadsGravityAndMotionInItsFrame) {
  Vec3 p(1, 2, 3);
  expectNear(accelerometerReading(p, p, p, Mat3(), 0.05), {0, 0, kGravity}, 1e-12);
  // Turned a quarter about x: gravity's reaction lies along the sensor's y.
  expectNear(accelerometerReading(p, p, p, rotationX(kPi / 2), 0.05), {0, kGravity, 0}, 1e-9);
  // Accelerating at 2 m/s^2 along world x: z = 0.5 a t^2 sampled at 2, 1, 0 steps.
  double dt = 0.05;
  // With dt 0.05 these are 0.01 and 0.0025, and twoBefore has to default to the origin. The second
  // difference (0.01 - 2 * 0.0025 + 0) / 0.0025 gives the expected 2 m/s^2.
  Vec3 now(0.5 * 2 * 4 * dt * dt, 0, 0), before(0.5 * 2 * dt * dt, 0, 0), twoBefore;
  expectNear(accelerometerReading(now, before, twoBefore, Mat3(), dt), {2, 0, kGravity}, 1e-9);
  // Seen from a sensor turned half a turn about z the acceleration points backwards.
  expectNear(accelerometerReading(now, before, twoBefore, rotationZ(kPi), dt), {-2, 0, kGravity}, 1e-9);
}

TEST(SensorModels, GyroReadsAngularVelocityInItsFrame) {
  // The earlier orientation comes first: turning from 0.1 to 0.2 rad in 0.05 s reads +2 rad/s, and
  // swapped arguments would flip the sign.
  expectNear(gyroReading(rotationZ(0.1), rotationZ(0.2), 0.05), {0, 0, 2}, 1e-9);
  expectNear(gyroReading(Mat3(), Mat3(), 0.05), {0, 0, 0}, 1e-12);
  // A sensor lying on its side (x turned a quarter) turning about its own z.
  Mat3 side = rotationX(kPi / 2);
  // Multiplying on the right turns the sensor about its own z, so -0.05 rad in 0.05 s reads -1 on
  // z, although that axis is not the world's z.
  expectNear(gyroReading(side, side * rotationZ(-0.05), 0.05), {0, 0, -1}, 1e-9);
}

// A scanner with five rays spread over a quarter turn, mounted 0.3 above the origin. The reach of
// 4 belongs to the proximity sensor below it, not to the scanner model.
struct ScannerScene : ::testing::Test {
  Scene scene;
  int scanner = -1;
  void SetUp() override {
    SceneObject s = named("Hokuyo", kDummy, ModelKind::RangeScanner);
    s.model.points = 5;
    s.model.angle = kPi / 2;
    s.local.pos = {0, 0, 0.3};
    scanner = scene.add(s, -1);
    SceneObject sensor = named("Hokuyo_sensor", kProximitySensor);
    sensor.proximity.range = 4;
    scene.add(sensor, scanner);
  }
  // The near face lies at x = 2.05 - 0.1 / 2 = 2.0. The wall spans z from -0.5 to 1.5 and y from
  // -5 to 5, so rays at height 0.3 and up to 45 degrees aside hit it.
  void addWall() {
    SceneObject wall = named("Wall", kShape);
    wall.shape.size = {0.1, 10, 2};
    wall.local.pos = {2.05, 0, 0.5};
    scene.add(wall, -1);
  }
};

TEST_F(ScannerScene, PointsLieOnTheWallInTheScannerFrame) {
  addWall();
  std::vector<float> points;
  ASSERT_TRUE(rangeScan(scene, scanner, points));
  ASSERT_EQ(15u, points.size());
  for (int i = 0; i < 5; ++i) {
    // Five rays leave four gaps, so the step is (pi / 2) / 4 = pi / 8 and both edges are included.
    // On a flat wall x stays 2 while y runs from -2 at i = 0 through 0 to 2 at i = 4.
    double bearing = -kPi / 4 + i * kPi / 8;
    EXPECT_NEAR(2.0, points[3 * i], 1e-5) << i;
    EXPECT_NEAR(2.0 * std::tan(bearing), points[3 * i + 1], 1e-5) << i;
    EXPECT_NEAR(0.0, points[3 * i + 2], 1e-6) << i;
  }
}

TEST_F(ScannerScene, MissesGiveThePointAtTheSensorRange) {
  scene.find(scanner)->local.rot = rotationZ(kPi);  // facing away from any shape
  addWall();
  std::vector<float> points;
  ASSERT_TRUE(rangeScan(scene, scanner, points));
  EXPECT_NEAR(4.0, points[6], 1e-6);  // middle ray along the scanner's x
  // The first ray points 45 degrees aside, so the range shows as the length of (x, y), about 2.83
  // each way, and not as x alone.
  EXPECT_NEAR(4.0, std::hypot(points[0], points[1]), 1e-5);
}

TEST_F(ScannerScene, NeedsExactlyOneProximitySensor) {
  SceneObject second = named("second", kProximitySensor);
  // The second sensor sits below a holder, so this passes only if the search covers the whole
  // subtree and not just direct children.
  int holder = scene.add(named("holder", kDummy), scanner);
  scene.add(second, holder);
  std::vector<float> points;
  EXPECT_FALSE(rangeScan(scene, scanner, points));
  EXPECT_TRUE(points.empty());
  EXPECT_EQ(-1, soleProximitySensor(scene, scanner));
}

TEST(SensorModels, StepWritesOneMessagePerModelIntoConnectedTubes) {
  Scene scene;
  SceneObject base = named("base", kJoint);
  base.joint.mode = JointMode::Velocity;
  int joint = scene.add(base, -1);
  scene.add(named("Gyro#2", kDummy, ModelKind::Gyro), joint);
  scene.add(named("Accelerometer", kDummy, ModelKind::Accelerometer), -1);
  Tubes tubes;
  SensorModels models;
  models.attach(scene, tubes);
  int gyro = tubes.open(0, "gyroData2", 100);
  // Takes the pose with the joint at 0 as the starting point, so the first step sees a turn of
  // 0.05 rad in 0.05 s, which is 1 rad/s.
  models.resetMotion(scene);
  scene.find(joint)->joint.position = 0.05;  // turned at 1 rad/s for one step
  models.step(scene, tubes, 0.05);
  int accel = tubes.open(0, "accelerometerData-1", 100);  // opened late: earlier readings are gone
  EXPECT_EQ(0u, tubes.waiting(accel));
  models.step(scene, tubes, 0.05);
  std::vector<char> m;
  ASSERT_TRUE(tubes.read(gyro, m));
  ASSERT_EQ(12u, m.size());
  EXPECT_NEAR(1.0, floats(m)[2], 1e-5);
  ASSERT_TRUE(tubes.read(gyro, m));
  EXPECT_NEAR(0.0, floats(m)[2], 1e-5);  // no further turn in the second step
  ASSERT_TRUE(tubes.read(accel, m));
  EXPECT_NEAR(kGravity, floats(m)[2], 1e-5);
  EXPECT_FALSE(tubes.read(accel, m));
  models.detach(tubes);
  // Both gyro messages were read above, so a successful read here could only come from a step that
  // still writes after detach.
  models.step(scene, tubes, 0.05);
  EXPECT_FALSE(tubes.read(gyro, m));
}
