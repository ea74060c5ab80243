// Geometry, scene tree poses, names, joints, tubes and UI records.
#include <gtest/gtest.h>

#include <cmath>

#include "host/Joints.h"
#include "host/Math.h"
#include "host/Scene.h"
#include "host/Tubes.h"
#include "host/Ui.h"

using namespace qhost;

namespace {
const double kPi = 3.14159265358979323846;

// Compares component by component, so a failure names the axis that is off. The default tolerance
// suits results that are exact but for rounding.
void expectNear(const Vec3& a, const Vec3& b, double tol = 1e-9) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// Builds an object that belongs to no scene yet. It gets its handle and its parent only from
// Scene::add.
SceneObject object(const std::string& name, ObjectType type, Vec3 pos = Vec3(), Vec3 euler = Vec3()) {
  SceneObject o;
  o.name = name;
  o.type = type;
  o.local.pos = pos;
  o.local.rot = rotationFromEuler(euler);
  return o;
}
}  // namespace

// Every case has its middle angle strictly within +-pi/2 (the closest is -1.5), where a rotation
// has only one triple. Outside that range the angles could differ although the rotation is the
// same.
TEST(Math, EulerAnglesRoundTrip) {
  const Vec3 cases[] = {{0, 0, 0}, {0, 0, 1.5708}, {0.3, -0.4, 2.5}, {-2.9, 1.2, -0.1}, {1.0, -1.5, 3.0}};
  for (const Vec3& e : cases) {
    SCOPED_TRACE(testing::Message() << e.x << " " << e.y << " " << e.z);
    expectNear(eulerFromRotation(rotationFromEuler(e)), e);
  }
}

TEST(Math, EulerOrderIsXThenYThenZ) {
  // Rx(a) Ry(b) Rz(g) applied to x: rotating about z first, so (0, 0, pi/2) maps x onto y.
  expectNear(rotationFromEuler({0, 0, kPi / 2}) * Vec3(1, 0, 0), {0, 1, 0});
  // The z turn takes x to y, and the x turn then takes y to z. In the opposite order the x turn
  // would leave x alone and the result would be y.
  expectNear(rotationFromEuler({kPi / 2, 0, kPi / 2}) * Vec3(1, 0, 0), {0, 0, 1});
}

// With the middle angle at pi/2 many triples describe one rotation, so the matrices are compared
// and not the angles.
TEST(Math, GimbalLockKeepsTheRotation) {
  Mat3 r = rotationFromEuler({kPi, kPi / 2, 0});
  Mat3 back = rotationFromEuler(eulerFromRotation(r));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(back.m[i][j], r.m[i][j], 1e-9);
}

TEST(Math, RotationVectorOfKnownRotations) {
  expectNear(rotationVector(rotationZ(0.25)), {0, 0, 0.25});
  expectNear(rotationVector(rotationX(-1.0)), {-1.0, 0, 0});
  expectNear(rotationVector(Mat3()), {0, 0, 0});
  // For a half turn the axis and its opposite describe the same rotation, so only the length of
  // the vector is fixed.
  EXPECT_NEAR(norm(rotationVector(rotationY(kPi))), kPi, 1e-9);
}

TEST(Math, PoseInverseUndoesPose) {
  Pose p;
  p.rot = rotationFromEuler({0.1, 0.2, 0.3});
  p.pos = {1, -2, 3};
  expectNear((p.inverse() * p).pos, {0, 0, 0});
  expectNear(p.inverse().apply(p.apply({0.5, 0.5, 0.5})), {0.5, 0.5, 0.5});
}

TEST(Scene, WorldPoseFollowsTheParentChainAndJointMotion) {
  Scene s;
  int base = s.add(object("base", kDummy, {1, 0, 0}, {0, 0, kPi / 2}), -1);
  SceneObject j = object("joint", kJoint, {0, 0, 1});
  int joint = s.add(j, base);
  int tip = s.add(object("tip", kDummy, {1, 0, 0}), joint);
  // Joint at 0: tip is one metre along the base's x, which points along world y.
  expectNear(s.worldPose(tip).pos, {1, 1, 1});
  // The world pose is worked out from the current joint value, so a change through find shows at
  // once. Base and joint together make a half turn: (1, 0, 1) + (-1, 0, 0) = (0, 0, 1).
  s.find(joint)->joint.position = kPi / 2;
  expectNear(s.worldPose(tip).pos, {0, 0, 1});
  // The joint's own frame does not move with it.
  expectNear(s.worldPose(joint).pos, {1, 0, 1});
  expectNear(eulerFromRotation(s.worldPose(joint).rot), {0, 0, kPi / 2});
  s.find(joint)->joint.kind = JointKind::Prismatic;
  // For a prismatic joint the same field is a distance along z. Tip rises by 0.5 and is no longer
  // turned by the joint.
  s.find(joint)->joint.position = 0.5;
  expectNear(s.worldPose(tip).pos, {1, 1, 1.5});
}

TEST(Scene, AddRefusesDuplicateNamesAndUnknownParents) {
  Scene s;
  EXPECT_EQ(0, s.add(object("a", kDummy), -1));
  EXPECT_EQ(-1, s.add(object("a", kShape), -1));
  EXPECT_EQ(-1, s.add(object("b", kShape), 7));
  EXPECT_EQ(-1, s.add(object("", kShape), -1));
  // The three refused calls used up no handle, so the second object accepted gets 1.
  EXPECT_EQ(1, s.add(object("b", kShape), 0));
  EXPECT_EQ(std::vector<int>{1}, s.find(0)->children);
  // The first argument is the object looked for, the second the root of the subtree.
  EXPECT_TRUE(s.isInSubtree(1, 0));
  EXPECT_FALSE(s.isInSubtree(0, 1));
}

TEST(Scene, NameSuffix) {
  struct Case {
    const char* name;
    int suffix;
  } cases[] = {{"Accelerometer#2", 2}, {"Accelerometer", -1}, {"Gyro#0", 0},  {"a#b#13", 13},
               {"a#13b", -1},           {"trailing#", -1},     {"#7", 7},      {"", -1},
               {"x#99999999999", -1}};
  // Only what follows the last # counts, and it must be all digits: "a#b#13" gives 13 but "a#13b"
  // gives -1. A number too large for an int is also -1, not a wrapped value.
  for (const Case& c : cases) EXPECT_EQ(c.suffix, nameSuffix(c.name)) << c.name;
}

TEST(Joints, PositionModeReachesTargetAtMaxVelocity) {
  JointData j;
  j.maxVelocity = 0.5;
  j.targetPosition = 1.0;
  int steps = 0;
  double previous = 0;
  // The cap on steps turns a joint that never arrives into a failed check instead of an endless
  // loop.
  while (std::fabs(j.position - 1.0) > 1e-9 && steps < 1000) {
    stepJoint(j, 0.05);
    EXPECT_LE(j.position - previous, 0.5 * 0.05 + 1e-12);
    EXPECT_TRUE(std::isfinite(j.force));
    previous = j.position;
    ++steps;
  }
  EXPECT_NEAR(1.0, j.position, 1e-9);
  // Each step covers at most 0.5 * 0.05 = 0.025 rad, so 1 rad needs 40 steps or more.
  EXPECT_GE(steps, 40);  // 1 rad at 0.5 rad/s takes at least 2 s
  EXPECT_LE(steps, 45);
  stepJoint(j, 0.05);  // braking from the last step's velocity takes force
  EXPECT_LT(j.force, 0.0);
  stepJoint(j, 0.05);
  EXPECT_NEAR(1.0, j.position, 1e-9);
  EXPECT_NEAR(0.0, j.force, 1e-6);  // at rest at the target
}

TEST(Joints, VelocityModeMovesAtTargetVelocity) {
  JointData j;
  j.mode = JointMode::Velocity;
  j.targetVelocity = -2.0;
  // The motor is strong enough to reach full speed within the first step, so ten steps cover the
  // whole -2.0 * 10 * 0.05 = -1.0.
  for (int i = 0; i < 10; ++i) stepJoint(j, 0.05);
  EXPECT_NEAR(-1.0, j.position, 1e-9);
  EXPECT_NEAR(-2.0, j.velocity, 1e-12);
}

TEST(Joints, ForceLimitSlowsTheMotor) {
  JointData strong, weak;
  strong.mode = weak.mode = JointMode::Velocity;
  strong.targetVelocity = weak.targetVelocity = 1.0;
  weak.maxForce = 0.5;  // inertia 0.1: at most 5 rad/s^2
  stepJoint(strong, 0.05);
  stepJoint(weak, 0.05);
  // The strong motor needs 0.1 * 1.0 / 0.05 = 2 to reach its speed in one step, which is within
  // its default limit. The weak one gets 5 * 0.05 = 0.25 rad/s.
  EXPECT_NEAR(1.0, strong.velocity, 1e-12);
  EXPECT_NEAR(0.25, weak.velocity, 1e-12);
  EXPECT_NEAR(0.5, weak.force, 1e-12);
  EXPECT_LE(std::fabs(strong.force), strong.maxForce);
  JointData none = weak;
  // The copy brings weak's motion with it, so velocity and position are cleared. Any movement
  // would then have to come from the motor.
  none.maxForce = 0;
  none.velocity = 0;
  none.position = 0;
  stepJoint(none, 0.05);
  EXPECT_DOUBLE_EQ(0.0, none.position);
}

TEST(Joints, DampingNeedsForceAtConstantVelocity) {
  JointData j;
  j.mode = JointMode::Velocity;
  j.damping = 2.0;
  j.targetVelocity = 1.0;
  for (int i = 0; i < 5; ++i) stepJoint(j, 0.05);
  // After the first step the speed no longer changes, so inertia takes no force and only damping
  // is left: 2.0 * 1.0.
  EXPECT_NEAR(2.0, j.force, 1e-9);
}

TEST(Joints, LimitsClampThePosition) {
  JointData j;
  j.limited = true;
  j.lower = -0.2;
  j.upper = 0.3;
  j.targetPosition = 5;
  for (int i = 0; i < 100; ++i) stepJoint(j, 0.05);
  // Exact comparison is right here, because the position is set to the limit itself and not merely
  // brought close to it.
  EXPECT_DOUBLE_EQ(0.3, j.position);
  j.mode = JointMode::Velocity;
  j.targetVelocity = -10;
  for (int i = 0; i < 100; ++i) stepJoint(j, 0.05);
  EXPECT_DOUBLE_EQ(-0.2, j.position);
  // At a limit the velocity drops to zero even though the motor is still told to move at -10.
  EXPECT_DOUBLE_EQ(0.0, j.velocity);
}

TEST(Tubes, WritesReachOtherEndsOnlyOldestFirst) {
  Tubes t;
  int writer = t.open(0, "data", 16);
  const char first[] = "one", second[] = "two";
  t.write(writer, first, 3);  // nobody listens yet: dropped
  int reader = t.open(0, "data", 16);
  int stranger = t.open(1, "data", 16);
  t.write(writer, first, 3);
  t.write(writer, second, 3);
  std::vector<char> m;
  // A writer does not hear itself, although it opened the same header and name as the reader.
  EXPECT_EQ(0u, t.waiting(writer));
  EXPECT_EQ(0u, t.waiting(stranger));
  ASSERT_TRUE(t.read(reader, m));
  EXPECT_EQ("one", std::string(m.begin(), m.end()));
  ASSERT_TRUE(t.read(reader, m));
  EXPECT_EQ("two", std::string(m.begin(), m.end()));
  EXPECT_FALSE(t.read(reader, m));
  EXPECT_FALSE(t.read(99, m));
  EXPECT_FALSE(t.write(99, first, 3));
}

TEST(Tubes, QueueIsBoundedByTheReadBufferSize) {
  Tubes t;
  int writer = t.open(0, "x", 1);
  int reader = t.open(0, "x", 3);
  // The bound counts messages and belongs to the reader's end; the writer's own size of 1 has no
  // effect. Of the five written, a and b are pushed out, so c is read first.
  for (char c = 'a'; c <= 'e'; ++c) t.write(writer, &c, 1);
  EXPECT_EQ(3u, t.waiting(reader));
  std::vector<char> m;
  ASSERT_TRUE(t.read(reader, m));
  EXPECT_EQ('c', m[0]);
  t.close(reader);
  EXPECT_FALSE(t.isOpen(reader));
}

TEST(Ui, DialogsCloseNewestOpenFirst) {
  Dialogs d;
  int a = d.open("A", "first", 1, "init");
  int b = d.open("B", "second", 1, "");
  // Answers go to the dialog opened last, and then to the next older one that is still open.
  EXPECT_EQ(b, d.closeNewest(true, "yes"));
  EXPECT_EQ(a, d.closeNewest(false, "ignored"));
  EXPECT_EQ(-1, d.closeNewest(true, "x"));
  EXPECT_EQ(1, d.find(b)->result);
  EXPECT_EQ("yes", d.find(b)->input);
  EXPECT_EQ(2, d.find(a)->result);
  // Cancelling ignores the text passed in and keeps the one the dialog started with.
  EXPECT_EQ("init", d.find(a)->input);
  EXPECT_EQ(nullptr, d.find(2));
}

TEST(Ui, MenuFindsItemsByLabel) {
  Menu m;
  int h[2];
  m.add("Pelluna", 1, h);
  m.add("Pelluna", 1, h + 1);
  EXPECT_NE(h[0], h[1]);
  // An item gets its label after it was added, through the pointer that item returns. An unknown
  // handle gives null there.
  m.item(h[1])->label = "Add Camera RTC";
  ASSERT_NE(nullptr, m.findByLabel("Add Camera RTC"));
  EXPECT_EQ(h[1], m.findByLabel("Add Camera RTC")->handle);
  EXPECT_EQ(nullptr, m.findByLabel("Add Depth RTC"));
  EXPECT_EQ(nullptr, m.item(-1));
}

TEST(Ui, BufferRegistryRefusesForeignPointers) {
  BufferRegistry r;
  // A buffer of size 0 is still a buffer with an address of its own: it is counted and has to be
  // released like any other.
  char* b = r.allocate(0);
  char local = 0;
  EXPECT_EQ(1u, r.outstanding());
  EXPECT_FALSE(r.release(&local));
  EXPECT_FALSE(r.release(nullptr));
  EXPECT_TRUE(r.release(b));
  EXPECT_FALSE(r.release(b));
  EXPECT_EQ(0u, r.outstanding());
}
