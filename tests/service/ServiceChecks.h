/*
 * Builds poses for tests and compares poses and port lists, reporting mismatches through
 * GoogleTest from inside the helpers. A failed ASSERT ends only the helper it is in, so the
 * calling test carries on unless it asks HasFatalFailure. Nothing here holds state, so the helpers
 * may be called in any order.
 */
#pragma once
// Checks shared by the in-process and the over-the-wire service tests.
#include <gtest/gtest.h>

#include <rtm/RTC.h>

#include <rtm/idl/ExtendedDataTypesSkel.h>

namespace servicetest {

// One port, "DEDIRED0.simulatorPort", providing "Simulator" of type "qlv::Simulator".
inline void expectOnlySimulatorPort(const RTC::PortServiceList& ports) {
  ASSERT_EQ(ports.length(), 1u);
  // The _var owns the returned profile and frees it on every way out, including the early return
  // of the ASSERT below.
  RTC::PortProfile_var port = ports[0]->get_port_profile();
  EXPECT_STREQ(port->name.in(), "DEDIRED0.simulatorPort");
  ASSERT_EQ(port->interfaces.length(), 1u);
  EXPECT_STREQ(port->interfaces[0].instance_name.in(), "Simulator");
  EXPECT_STREQ(port->interfaces[0].type_name.in(), "qlv::Simulator");
  EXPECT_EQ(port->interfaces[0].polarity, RTC::PROVIDED);
}

// A pose with every field set to value.
inline RTC::Pose3D filledPose(double value) {
  RTC::Pose3D pose;
  pose.position.x = pose.position.y = pose.position.z = value;
  pose.orientation.r = pose.orientation.p = pose.orientation.y = value;
  return pose;
}

inline RTC::Pose3D pose(double x, double y, double z, double roll, double pitch, double yaw) {
  RTC::Pose3D pose;
  pose.position.x = x;
  pose.position.y = y;
  pose.position.z = z;
  pose.orientation.r = roll;
  pose.orientation.p = pitch;
  pose.orientation.y = yaw;
  return pose;
}

// Angles are compared as plain numbers without wrapping: pi and -pi name the same heading but
// differ by about 6.28 and fail.
inline void expectPoseNear(const RTC::Pose3D& actual, const RTC::Pose3D& expected, double tolerance) {
  EXPECT_NEAR(actual.position.x, expected.position.x, tolerance);
  EXPECT_NEAR(actual.position.y, expected.position.y, tolerance);
  EXPECT_NEAR(actual.position.z, expected.position.z, tolerance);
  EXPECT_NEAR(actual.orientation.r, expected.orientation.r, tolerance);
  EXPECT_NEAR(actual.orientation.p, expected.orientation.p, tolerance);
  EXPECT_NEAR(actual.orientation.y, expected.orientation.y, tolerance);
}

// Exact comparison: 1e-300 fails, while -0.0 passes.
inline void expectZeroPose(const RTC::Pose3D& pose) {
  EXPECT_EQ(pose.position.x, 0.0);
  EXPECT_EQ(pose.position.y, 0.0);
  EXPECT_EQ(pose.position.z, 0.0);
  EXPECT_EQ(pose.orientation.r, 0.0);
  EXPECT_EQ(pose.orientation.p, 0.0);
  EXPECT_EQ(pose.orientation.y, 0.0);
}

}  // namespace servicetest
