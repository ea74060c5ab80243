// CameraRTC through the headless host: a sensor looking up at a red lid that
// covers the upper half of its view, against a blue background.
#include <gtest/gtest.h>

#include "tests/components/SensorHost.h"

namespace {

// Spawns a camera component for the scene's sensor, connects a probe to its image port, steps the
// simulation and checks one received picture byte by byte. The probe must be connected before the
// steps, or their samples have nowhere to arrive. The lid spans y from 0 to 5, so its edge lies in
// the sensor's own plane y = 0 and splits the six rows three and three.
const char* const scene = R"({
  "background": [0, 0, 1],
  "objects": [
    {"name": "Cam", "type": "visionSensor", "position": [0, 0, 0],
     "resolution": [8, 6], "viewAngle": 1.0, "near": 0.1, "far": 10},
    {"name": "Lid", "type": "shape", "shape": "box", "size": [20, 5, 1], "color": [1, 0, 0],
     "position": [0, 2.5, 2.5]}
  ]
})";

TEST(CameraEndToEnd, PublishesThePictureTopRowFirstInBlueGreenRed) {
  etest::SensorHost sim(scene);
  ASSERT_TRUE(sim.spawn("Add Camera RTC", "Cam", "", " - Initializing Camera: Cam")) << sim.host().out();
  RTC::RTObject_var rtc = sim.resolve("CameraRTC0");
  ASSERT_FALSE(CORBA::is_nil(rtc)) << sim.host().out();
  RTC::PortService_var image = etest::SensorHost::port(rtc, "image");
  ctest::Probe<RTC::CameraImage> probe("cameraProbe", image);
  ASSERT_TRUE(probe.connected());

  sim.host().writeLine("step 3");
  RTC::CameraImage sample;
  ASSERT_TRUE(etest::awaitSample(probe, sample)) << sim.host().out() << sim.host().err();
  EXPECT_NE(std::string::npos,
            sim.host().out().find(" - Activating CameraRTC: Cam\n -- Camera Resolution Width = 8\n"
                                  " -- Camera Resolution Height= 6\n"));
  EXPECT_EQ(8, sample.width);
  EXPECT_EQ(6, sample.height);
  EXPECT_EQ(24, sample.bpp);
  EXPECT_STREQ("bitmap", sample.format);
  ASSERT_EQ(8u * 6u * 3u, sample.pixels.length());
  // The lid fills the upper three rows, the background the lower three.
  for (CORBA::ULong row = 0; row < 6; ++row) {
    const bool lid = row < 3;
    for (CORBA::ULong column = 0; column < 8; ++column) {
      // Pixels are packed without row padding: row 3, column 0 starts at byte 72. The lid reads 0,
      // 0, 255 and the background 255, 0, 0.
      const CORBA::ULong d = (row * 8 + column) * 3;
      EXPECT_EQ(lid ? 0 : 255, sample.pixels[d]) << "row " << row << " column " << column;
      EXPECT_EQ(0, sample.pixels[d + 1]) << "row " << row << " column " << column;
      EXPECT_EQ(lid ? 255 : 0, sample.pixels[d + 2]) << "row " << row << " column " << column;
    }
  }
  // The ull factor makes the sum 64-bit; in 32 bits it would wrap from 5 seconds on.
  EXPECT_GT(sample.tm.sec * 1000000000ull + sample.tm.nsec, 0ull);
}

}  // namespace
