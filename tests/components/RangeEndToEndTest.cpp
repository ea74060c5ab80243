// RangeRTC through the headless host: a five-ray scanner facing a wall 2 m
// ahead, with the maximum range set just below the outer rays' distance.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/components/SensorHost.h"

namespace {

const char* const scene = R"({
  "objects": [
    {"name": "Scanner", "type": "dummy", "model": "rangeScanner", "scanPoints": 5, "scanAngle": 0.4,
     "position": [0, 0, 0.5],
     "children": [{"name": "Scanner_sensor", "type": "proximitySensor", "range": 5}]},
    {"name": "Wall", "type": "shape", "shape": "box", "size": [0.1, 10, 2], "color": [1, 1, 1],
     "position": [2.05, 0, 0.5]}
  ]
})";

TEST(RangeEndToEnd, PublishesTheDistancesToAWallAndTheScanAngles) {
  etest::SensorHost sim(scene);
  ASSERT_TRUE(sim.spawn("Add Range RTC", "Scanner", "conf.default.maxRange=2.02", " - Initializing RangeRTC: Scanner"))
      << sim.host().out();
  RTC::RTObject_var rtc = sim.resolve("RangeRTC0");
  ASSERT_FALSE(CORBA::is_nil(rtc)) << sim.host().out();
  RTC::PortService_var rangePort = etest::SensorHost::port(rtc, "range");
  ctest::Probe<RTC::RangeData> probe("rangeProbe", rangePort);
  ASSERT_TRUE(probe.connected());

  // The probe is connected before the host steps, so that the samples written during these steps
  // can reach it.
  sim.host().writeLine("step 3");
  RTC::RangeData data;
  ASSERT_TRUE(etest::awaitSample(probe, data)) << sim.host().out() << sim.host().err();
  ASSERT_EQ(5u, data.ranges.length());
  const double bearings[] = {-0.2, -0.1, 0.0, 0.1, 0.2};
  for (CORBA::ULong i = 0; i < 5; ++i) {
    // A ray at bearing b meets the flat wall at 2 / cos(b): about 2.0100 at 0.1, which stays, and
    // 2.0407 at 0.2, which is capped to 2.02.
    const double distance = 2.0 / std::cos(bearings[i]);
    EXPECT_NEAR(distance > 2.02 ? 2.02 : distance, data.ranges[i], 1e-5) << "ray " << i;
  }
  // Exact, unlike the measured distances, because a capped range is the configured double itself
  // and has not passed through a float.
  EXPECT_EQ(2.02, data.ranges[0]);
  EXPECT_EQ(2.02, data.config.maxRange);
  EXPECT_EQ(0.3, data.config.minRange);
  EXPECT_NEAR(0.1, data.config.angularRes, 1e-6);
  EXPECT_NEAR(0.2, data.config.maxAngle, 1e-6);
  EXPECT_NEAR(-0.2, data.config.minAngle, 1e-6);
  EXPECT_NE(std::string::npos,
            sim.host().out().find(" - Activating RangeRTC: Scanner\n -- geometry_offset:0,0,0,0,0,0\n"));
}

}  // namespace
