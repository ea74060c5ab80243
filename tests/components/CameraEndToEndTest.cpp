// CameraRTC through the headless host: a sensor looking up at a red lid that
// covers the upper half of its view, against a blue background; the example
// scene changed through the service; images above omniORB's default message
// limit, and the limits a user sets.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "components/SampleMessageSize.h"
#include "tests/components/SensorHost.h"

namespace {

const char* const scene = R"({
  "background": [0, 0, 1],
  "objects": [
    {"name": "Cam", "type": "visionSensor", "position": [0, 0, 0],
     "resolution": [8, 6], "viewAngle": 1.0, "near": 0.1, "far": 10},
    {"name": "Lid", "type": "shape", "shape": "box", "size": [20, 5, 1], "color": [1, 0, 0],
     "position": [0, 2.5, 2.5]}
  ]
})";

// Spawns CameraRTC0 for "Cam" from the menu; its port "image", nil (and a
// failure told) when that did not work.
RTC::PortService_ptr spawnedCameraImage(etest::SensorHost& sim) {
  if (!sim.spawn("Add Camera RTC", "Cam", "", " - Initializing Camera: Cam")) {
    ADD_FAILURE() << "no camera spawned\n" << sim.host().out();
    return RTC::PortService::_nil();
  }
  RTC::RTObject_var rtc = sim.resolve("CameraRTC0");
  if (CORBA::is_nil(rtc)) {
    ADD_FAILURE() << "CameraRTC0 is not bound\n" << sim.host().out();
    return RTC::PortService::_nil();
  }
  return etest::SensorHost::port(rtc, "image");
}

TEST(CameraEndToEnd, PublishesThePictureTopRowFirstInBlueGreenRed) {
  etest::SensorHost sim(scene);
  RTC::PortService_var image = spawnedCameraImage(sim);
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
      const CORBA::ULong d = (row * 8 + column) * 3;
      EXPECT_EQ(lid ? 0 : 255, sample.pixels[d]) << "row " << row << " column " << column;
      EXPECT_EQ(0, sample.pixels[d + 1]) << "row " << row << " column " << column;
      EXPECT_EQ(lid ? 255 : 0, sample.pixels[d + 2]) << "row " << row << " column " << column;
    }
  }
  EXPECT_GT(sample.tm.sec * 1000000000ull + sample.tm.nsec, 0ull);
}

std::string fileText(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Blue, green, red of the picture's middle four pixels, when they agree.
struct Colour {
  int b = -1, g = -1, r = -1;
};
Colour middleColour(const RTC::CameraImage& image) {
  Colour middle;
  for (CORBA::ULong row = image.height / 2 - 1; row <= image.height / 2; ++row) {
    for (CORBA::ULong column = image.width / 2 - 1; column <= image.width / 2; ++column) {
      const CORBA::ULong d = (row * image.width + column) * 3;
      const Colour here{image.pixels[d], image.pixels[d + 1], image.pixels[d + 2]};
      if (middle.b >= 0 && (here.b != middle.b || here.g != middle.g || here.r != middle.r)) return Colour();
      middle = here;
    }
  }
  return middle;
}

// Objects moved through the service show in the next image: the red box
// straight ahead of the example arm's camera taken out of its view, then the
// camera turned (in roll-pitch-yaw) to the green sphere on its left.
TEST(CameraEndToEnd, ObjectsMovedThroughTheServiceShowInTheNextImage) {
  etest::SensorHost sim(fileText(qtest::sourceDir() + "/examples/arm.json"));
  ASSERT_TRUE(sim.spawn("Add Camera RTC", "ArmCamera", "", " - Initializing Camera: ArmCamera")) << sim.host().out();
  RTC::RTObject_var rtc = sim.resolve("CameraRTC0");
  ASSERT_FALSE(CORBA::is_nil(rtc));
  RTC::PortService_var port = etest::SensorHost::port(rtc, "image");
  ctest::Probe<RTC::CameraImage> probe("cameraProbe", port);
  ASSERT_TRUE(probe.connected());
  // The first step activates the camera, the second writes an image.
  sim.host().writeLine("step 2");

  const double yawToSphere = 1.5707963267948966 + std::atan2(0.5, 1.5);
  const struct {
    const char* what;
    std::vector<std::string> pose;  // empty: the scene as loaded
    int b, g, r;
  } moves[] = {
      {"the red box ahead", {}, 0, 0, 255},
      {"the red box gone", {"RedBox", "1.5", "3", "0.92", "0", "0", "0"}, -1, -1, -1},
      {"the green sphere", {"ArmCamera", "0", "0", "0.92", "1.5707963267948966", "0", std::to_string(yawToSphere)},
       0, 255, 0},
  };
  for (const auto& m : moves) {
    SCOPED_TRACE(m.what);
    if (!m.pose.empty()) {
      std::vector<std::string> argv = {qtest::binDir() + "/quillon", "-n", sim.nameServer(), "pose"};
      argv.insert(argv.end(), m.pose.begin(), m.pose.end());
      const qtest::ProcessResult moved = qtest::runProcess(argv, "", 30);
      ASSERT_EQ(0, moved.exitCode) << moved.err << sim.host().out();
      probe.take();
      sim.host().writeLine("step 1");
    }
    RTC::CameraImage sample;
    ASSERT_TRUE(etest::awaitSample(probe, sample)) << sim.host().out() << sim.host().err();
    ASSERT_EQ(64u * 48u * 3u, sample.pixels.length());
    const Colour middle = middleColour(sample);
    if (m.r < 0) {
      // Whatever is seen there now, it is not the box.
      EXPECT_LT(middle.r, 128) << middle.b << " " << middle.g << " " << middle.r;
    } else {
      EXPECT_EQ(m.b, middle.b);
      EXPECT_EQ(m.g, middle.g);
      EXPECT_EQ(m.r, middle.r);
    }
  }
}

// A scene of one sensor of that resolution seeing the blue background.
std::string oneCamera(int width, int height) {
  return R"({"background": [0, 0, 1], "objects": [{"name": "Cam", "type": "visionSensor", "resolution": [)" +
         std::to_string(width) + ", " + std::to_string(height) + R"(], "viewAngle": 1.0, "near": 0.1, "far": 10}]})";
}

const char* const overLimit = "exceeds the ORB's message limit";

// 2.7 MB images, over omniORB's default limit of 2 MiB, cross to a watcher in
// a third process although neither rtc.conf sets a limit and omniORB's
// configuration file is empty: the plug-in and the watcher raise their own.
TEST(CameraEndToEnd, A1280x720ImageReachesQuillonWatchWithTheDefaults) {
  ASSERT_EQ(nullptr, std::getenv("ORBgiopMaxMsgSize")) << "the test needs no limit set in its environment";
  qtest::TempDir dir;
  const std::string noOmniOrbSettings = "OMNIORB_CONFIG=" + qtest::writeFile(dir.file("omniORB.cfg"), "");
  etest::SensorHost sim(oneCamera(1280, 720), "", {noOmniOrbSettings});
  ASSERT_TRUE(sim.spawn("Add Camera RTC", "Cam", "", " - Initializing Camera: Cam")) << sim.host().out();

  std::atomic<bool> watching(true);
  std::thread steps([&] {
    while (watching) {
      sim.host().writeLine("step 1");
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  const qtest::ProcessResult watched = qtest::runProcess(
      {qtest::binDir() + "/quillon-watch", "-n", sim.nameServer(), "--seconds", "40", "--count", "2",
       "CameraRTC0:image"},
      "", 60, {"RTC_MANAGER_CONFIG=" + sim.conf(), noOmniOrbSettings});
  watching = false;
  steps.join();
  EXPECT_EQ(0, watched.exitCode) << watched.err;
  EXPECT_GE(qtest::countOf(watched.out, "CameraRTC0:image: "), 2) << watched.out << watched.err;
  EXPECT_NE(std::string::npos, watched.out.find(" 1280x720 24 bpp bitmap")) << watched.out;
  EXPECT_EQ(std::string::npos, sim.host().out().find(overLimit)) << sim.host().out();
}

// A limit the user sets wins over the plug-in's, from corba.args or from
// omniORB's configuration file; the size told at activation is an upper
// bound of what the ORB counts, and images over the limit reach no process.
TEST(CameraEndToEnd, TheUsersLimitWinsAndTheToldSizeIsWhatTheOrbCounts) {
  ASSERT_EQ(nullptr, std::getenv("ORBgiopMaxMsgSize")) << "the test needs no limit set in its environment";
  const std::string told = std::to_string(quillon::cameraImageMessageSize(640, 480, 6));
  // The image's CDR alone, without the request around it.
  const std::string encoded =
      std::to_string(quillon::cameraImageMessageSize(640, 480, 6) - quillon::requestHeaderMargin);
  const struct {
    const char* what;
    std::string rtcConf;
    std::string omniOrbConf;
    bool delivered;
  } cases[] = {
      {"corba.args at the told size", "corba.args: -ORBgiopMaxMsgSize " + told, "", true},
      {"corba.args at the encoded image", "corba.args: -ORBgiopMaxMsgSize " + encoded, "", false},
      {"omniORB.cfg at the encoded image", "", "giopMaxMsgSize = " + encoded + "\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    qtest::TempDir dir;
    etest::SensorHost sim(oneCamera(640, 480), c.rtcConf,
                          {"OMNIORB_CONFIG=" + qtest::writeFile(dir.file("omniORB.cfg"), c.omniOrbConf)});
    RTC::PortService_var image = spawnedCameraImage(sim);
    ctest::Probe<RTC::CameraImage> probe("cameraProbe", image);
    ASSERT_TRUE(probe.connected());

    // The first step's tick activates the camera, the other two write an
    // image each, delivered or refused within the step: once the host has
    // listed its objects after the steps, every write is done.
    sim.host().writeLine("step 3");
    sim.host().writeLine("objects");
    ASSERT_TRUE(sim.host().waitForError(" Cam -1\n", 30)) << sim.host().err();
    const std::string out = sim.host().out();
    EXPECT_EQ(c.delivered ? 2u : 0u, probe.take().size()) << out;
    if (c.delivered) {
      EXPECT_EQ(std::string::npos, out.find(overLimit)) << out;
    } else {
      EXPECT_NE(std::string::npos, out.find(" -- CameraRTC::Image of " + told + " bytes " + overLimit + " of " +
                                            encoded + " bytes"))
          << out;
    }
  }
}

}  // namespace
