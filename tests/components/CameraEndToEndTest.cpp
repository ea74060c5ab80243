// CameraRTC through the headless host: a sensor looking up at a red lid that
// covers the upper half of its view, against a blue background; images above
// omniORB's default message limit, and the limits a user sets.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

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
