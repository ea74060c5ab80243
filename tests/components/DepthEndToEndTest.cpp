// DepthRTC through the headless host: a sensor facing a flat orange screen
// half way between its clipping planes.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/components/SensorHost.h"

namespace {

const char* const scene = R"({
  "objects": [
    {"name": "DepthCam", "type": "visionSensor", "position": [0, 0, 0],
     "resolution": [5, 3], "viewAngle": 1.0, "near": 0.5, "far": 4.5},
    {"name": "Screen", "type": "shape", "shape": "box", "size": [20, 20, 0.5], "color": [1, 0.5, 0],
     "position": [0, 0, 2.75]}
  ]
})";

TEST(DepthEndToEnd, PlacesTheScreenDepthAlongEveryRay) {
  etest::SensorHost sim(scene);
  ASSERT_TRUE(sim.spawn("Add Depth RTC", "DepthCam", "conf.default.angularResolution=0.1",
                        " - Initializing Depth: DepthCam"))
      << sim.host().out();
  RTC::RTObject_var rtc = sim.resolve("DepthRTC0");
  ASSERT_FALSE(CORBA::is_nil(rtc)) << sim.host().out();
  RTC::PortService_var cloudPort = etest::SensorHost::port(rtc, "pointCloud");
  ctest::Probe<RTC::PointCloud> probe("depthProbe", cloudPort);
  ASSERT_TRUE(probe.connected());

  sim.host().writeLine("step 3");
  RTC::PointCloud cloud;
  ASSERT_TRUE(etest::awaitSample(probe, cloud)) << sim.host().out() << sim.host().err();
  ASSERT_EQ(15u, cloud.points.length());
  // The screen's face lies at z 2.5, (2.5 - 0.5) / (4.5 - 0.5) = 0.5 of the
  // depth range for every pixel; the value is used in the host's own scale.
  const double d = 0.5;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 5; ++j) {
      const RTC::PointCloudPoint& p = cloud.points[i * 5 + j];
      const double v = (i - 1) * 0.1;
      const double h = (j - 2) * 0.1;
      EXPECT_NEAR(d * std::cos(v) * std::cos(h), p.point.x, 1e-5) << i << "," << j;
      EXPECT_NEAR(d * std::cos(v) * std::sin(h), p.point.y, 1e-5) << i << "," << j;
      EXPECT_NEAR(d * std::sin(v), p.point.z, 1e-5) << i << "," << j;
      EXPECT_EQ(0.0, p.colour.r);
      EXPECT_EQ(127.0, p.colour.g);
      EXPECT_EQ(255.0, p.colour.b);
    }
  }
  EXPECT_NEAR(0.5, cloud.points[7].point.x, 1e-5);
  EXPECT_EQ(0.0, cloud.points[7].point.y);
  EXPECT_EQ(0.0, cloud.points[7].point.z);
}

}  // namespace
