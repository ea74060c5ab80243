// The conversions between the host's Euler angles and roll-pitch-yaw, with the
// stand-in host's own rotations as the reference for what its angles mean.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "host/Math.h"
#include "service/PoseAngles.h"

namespace {

using quillon::HostEulerAngles;
using quillon::RollPitchYaw;
using quillon::hostAnglesFromRollPitchYaw;
using quillon::rollPitchYawFromHostAngles;

const double pi = 3.141592653589793;
const double halfPi = pi / 2;

qhost::Mat3 hostRotation(const HostEulerAngles& e) {
  return qhost::rotationFromEuler(qhost::Vec3(e.alpha, e.beta, e.gamma));
}

qhost::Mat3 rpyRotation(const RollPitchYaw& a) {
  return qhost::rotationZ(a.yaw) * qhost::rotationY(a.pitch) * qhost::rotationX(a.roll);
}

// The largest difference between two matrices' entries.
double distance(const qhost::Mat3& a, const qhost::Mat3& b) {
  double most = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) most = std::fmax(most, std::fabs(a.m[i][j] - b.m[i][j]));
  return most;
}

// Angles from -4 to 4 rad and the poles: every combination of three.
std::vector<double> sampleAngles() {
  std::vector<double> angles = {halfPi, -halfPi, pi, -pi, 0.0};
  for (double a = -4.0; a <= 4.0; a += 0.7) angles.push_back(a);
  return angles;
}

TEST(PoseAngles, KnownRotations) {
  struct Case {
    const char* what;
    HostEulerAngles host;
    RollPitchYaw rpy;
  };
  const Case cases[] = {
      {"none", {0, 0, 0}, {0, 0, 0}},
      {"about x alone", {0.4, 0, 0}, {0.4, 0, 0}},
      {"about y alone", {0, -0.4, 0}, {0, -0.4, 0}},
      {"about z alone", {0, 0, 2.5}, {0, 0, 2.5}},
      // Both conventions meet in these two: x then z turned a quarter each, in the two orders.
      {"a camera of the host looking along the world's x, up the world's z", {halfPi, halfPi, 0},
       {halfPi, 0, halfPi}},
      {"x after z", {halfPi, 0, halfPi}, {0, -halfPi, halfPi}},
      {"a half turn about z", {0, 0, 3.0}, {0, 0, 3.0}},
  };
  for (const Case& c : cases) {
    const RollPitchYaw rpy = rollPitchYawFromHostAngles(c.host);
    EXPECT_NEAR(rpy.roll, c.rpy.roll, 1e-12) << c.what;
    EXPECT_NEAR(rpy.pitch, c.rpy.pitch, 1e-12) << c.what;
    EXPECT_NEAR(rpy.yaw, c.rpy.yaw, 1e-12) << c.what;
    const HostEulerAngles host = hostAnglesFromRollPitchYaw(c.rpy);
    EXPECT_NEAR(host.alpha, c.host.alpha, 1e-12) << c.what;
    EXPECT_NEAR(host.beta, c.host.beta, 1e-12) << c.what;
    EXPECT_NEAR(host.gamma, c.host.gamma, 1e-12) << c.what;
    EXPECT_LT(distance(hostRotation(c.host), rpyRotation(c.rpy)), 1e-12) << c.what;
  }
}

// Whatever the angles, poles and turns beyond pi included, each conversion
// describes the same rotation, within the principal ranges.
TEST(PoseAngles, ConversionsKeepTheRotation) {
  const std::vector<double> angles = sampleAngles();
  for (double a : angles) {
    for (double b : angles) {
      for (double c : angles) {
        const HostEulerAngles host{a, b, c};
        const RollPitchYaw rpy = rollPitchYawFromHostAngles(host);
        ASSERT_LT(distance(rpyRotation(rpy), hostRotation(host)), 1e-12) << a << " " << b << " " << c;
        ASSERT_LE(std::fabs(rpy.pitch), halfPi);
        ASSERT_LE(std::fabs(rpy.roll), pi);
        ASSERT_LE(std::fabs(rpy.yaw), pi);
        const RollPitchYaw asked{a, b, c};
        const HostEulerAngles back = hostAnglesFromRollPitchYaw(asked);
        ASSERT_LT(distance(hostRotation(back), rpyRotation(asked)), 1e-12) << a << " " << b << " " << c;
        ASSERT_LE(std::fabs(back.beta), halfPi);
        ASSERT_LE(std::fabs(back.alpha), pi);
        ASSERT_LE(std::fabs(back.gamma), pi);
      }
    }
  }
}

// Away from the poles, angles in the principal ranges come back as they went.
TEST(PoseAngles, RoundTripsGiveTheAnglesBack) {
  for (double a = -3.0; a <= 3.0; a += 0.5) {
    for (double b = -1.5; b <= 1.5; b += 0.25) {
      for (double c = -3.0; c <= 3.0; c += 0.5) {
        const HostEulerAngles host = hostAnglesFromRollPitchYaw(RollPitchYaw{a, b, c});
        const RollPitchYaw rpy = rollPitchYawFromHostAngles(host);
        EXPECT_NEAR(rpy.roll, a, 1e-12);
        EXPECT_NEAR(rpy.pitch, b, 1e-12);
        EXPECT_NEAR(rpy.yaw, c, 1e-12);
        const HostEulerAngles again = hostAnglesFromRollPitchYaw(rollPitchYawFromHostAngles(HostEulerAngles{a, b, c}));
        EXPECT_NEAR(again.alpha, a, 1e-12);
        EXPECT_NEAR(again.beta, b, 1e-12);
        EXPECT_NEAR(again.gamma, c, 1e-12);
      }
    }
  }
}

// At a pole of either convention only one combination of its outer angles is
// defined: it is kept whole in yaw (roll 0), or in alpha (gamma 0) as the host
// itself reports it. Float angles a little off a pole count as on it.
TEST(PoseAngles, GimbalLockKeepsTheDefinedCombination) {
  const double floatHalfPi = static_cast<float>(halfPi);
  struct Case {
    double pole;
    double combined;  // at +pi/2: yaw - roll, alpha + gamma; at -pi/2: yaw + roll, alpha - gamma
    double hostCombined;
  };
  const Case cases[] = {{halfPi, 0.2 - 0.3, 0.3 + 0.2}, {-halfPi, 0.2 + 0.3, 0.3 - 0.2},
                        {floatHalfPi, 0.2 - 0.3, 0.3 + 0.2}, {-floatHalfPi, 0.2 + 0.3, 0.3 - 0.2}};
  for (const Case& c : cases) {
    const RollPitchYaw rpy = rollPitchYawFromHostAngles(hostAnglesFromRollPitchYaw(RollPitchYaw{0.3, c.pole, 0.2}));
    EXPECT_EQ(rpy.roll, 0.0) << c.pole;
    EXPECT_NEAR(rpy.pitch, c.pole, 1e-6) << c.pole;
    EXPECT_NEAR(rpy.yaw, c.combined, 1e-6) << c.pole;
    const HostEulerAngles host = hostAnglesFromRollPitchYaw(rollPitchYawFromHostAngles(HostEulerAngles{0.3, c.pole, 0.2}));
    EXPECT_NEAR(host.alpha, c.hostCombined, 1e-6) << c.pole;
    EXPECT_NEAR(host.beta, c.pole, 1e-6) << c.pole;
    EXPECT_EQ(host.gamma, 0.0) << c.pole;
  }
}

}  // namespace
