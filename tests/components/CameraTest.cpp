// CameraRTC: the vision sensor's colour image as BGR bytes, rows reversed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/components/ComponentHarness.h"
#include "tests/support/FakeHost.h"
#include "tests/support/TestSupport.h"

namespace {

// The handle 5 in this string is the key under which each test stores its sensor in the fake host,
// and "cam" is the name that the activation line prints.
const char* const spawned =
    "CameraRTC?exec_cxt.periodic.type=SynchExtTriggerEC&conf.default.objectName=cam"
    "&conf.__innerparam.objectName=cam&conf.__innerparam.objectHandle=5&";

// A sensor whose pixel (row i, column j) has red i/10, green j/10, blue 1.
fakehost::Sensor sensor(int width, int height) {
  fakehost::Sensor s;
  s.width = width;
  s.height = height;
  // Pixels are appended row by row, three floats each, so pixel (i, j) starts at index 3 * (i *
  // width + j). Large sizes push values past 1, which is harmless only because the tests that use
  // them check geometry and messages, not bytes.
  for (int i = 0; i < height; ++i) {
    for (int j = 0; j < width; ++j) {
      s.rgb.push_back(static_cast<float>(i) / 10.0f);
      s.rgb.push_back(static_cast<float>(j) / 10.0f);
      s.rgb.push_back(1.0f);
    }
  }
  return s;
}

class CameraComponent : public ::testing::Test {
 protected:
  // The initialisers need the fake host and the capture to exist before the component is created,
  // and the component before its port is looked up. The time 1.25 is exact in a float, so it
  // splits into 1 s and 250000000 ns without rounding.
  explicit CameraComponent(const char* argument = spawned)
      : output(), component(argument), probe("imageProbe", component.port("image")) {
    fakeHost.host().simulationTime = 1.25f;
  }

  fakehost::State& host() { return fakeHost.host(); }

  // Activates (one tick) and clears what the fake recorded.
  void activate() {
    component.activate();
    component.tick();
    // Clearing comes after the tick, so the resolution request made by the activation does not
    // appear in the call lists that tests compare later.
    host().calls.clear();
  }

  // The order of these four members matters: they are built from top to bottom and destroyed in
  // reverse. The probe goes first, then the component, while the capture and the fake host are
  // still there to serve its exit.
  fakehost::Scope fakeHost;
  ctest::CapturedOutput output;
  ctest::Driven component;
  ctest::Probe<RTC::CameraImage> probe;
};

TEST_F(CameraComponent, ActivationFixesTheGeometryFromTheSensorResolution) {
  host().sensors[5] = sensor(256, 128);
  activate();
  EXPECT_EQ(RTC::ACTIVE_STATE, component.state());
  EXPECT_NE(std::string::npos,
            output.text().find(" - Activating CameraRTC: cam\n -- Camera Resolution Width = 256\n"
                               " -- Camera Resolution Height= 128\n"));
  // The activating tick publishes nothing, so this second tick accounts for the single sample
  // expected below.
  component.tick();
  const std::vector<RTC::CameraImage> samples = probe.take();
  ASSERT_EQ(1u, samples.size());
  const RTC::CameraImage& image = samples[0];
  EXPECT_EQ(256, image.width);
  EXPECT_EQ(128, image.height);
  EXPECT_EQ(24, image.bpp);
  EXPECT_STREQ("bitmap", image.format);
  EXPECT_EQ(1.0, image.fDiv);
  // Three bytes per pixel without row padding: 256 * 128 * 3 = 98304.
  EXPECT_EQ(98304u, image.pixels.length());
  EXPECT_EQ(1u, image.tm.sec);
  EXPECT_EQ(250000000u, image.tm.nsec);
}

TEST_F(CameraComponent, AnImageOverTheOrbsMessageLimitIsToldOnceAtItsActivation) {
  // 1280 x 720 x 3 pixel bytes, 44 of the other fields and 1024 of header
  // room, over the harness ORB's 2 MiB.
  const std::string line =
      " -- CameraRTC::Image of 2765868 bytes exceeds the ORB's message limit of 2097152 bytes and reaches no "
      "other process; raise the limit here and in the receivers: corba.args: -ORBgiopMaxMsgSize <bytes> in "
      "rtc.conf, or the environment variable ORBgiopMaxMsgSize.\n";
  host().sensors[5] = sensor(1280, 720);
  activate();
  component.tick();
  component.tick();
  const std::string text = output.text();
  EXPECT_NE(std::string::npos, text.find(" -- Camera Resolution Height= 720\n" + line)) << text;
  EXPECT_EQ(text.find(line), text.rfind(line)) << "said more than once";

  component.deactivate();
  // 640 * 480 * 3 = 921600 bytes is well under the limit, so the new activation must add no second
  // message to the text captured since the start.
  host().sensors[5] = sensor(640, 480);
  activate();
  component.tick();
  EXPECT_EQ(1, qtest::countOf(output.text(), "exceeds the ORB's message limit")) << output.text();
  // Two samples come from the ticks at 1280 x 720 and one from the tick at 640 x 480; the message
  // does not stop publication.
  EXPECT_EQ(3u, probe.take().size()) << "a port in this process takes images of any size";
}

TEST_F(CameraComponent, PublishesTheTwoByTwoImageRowsReversedAsBlueGreenRed) {
  fakehost::Sensor s;
  s.width = 2;
  s.height = 2;
  // Host rows (P, Q) then (R, S).
  s.rgb = {1.0f, 0.5f, 0.0f,   0.0f, 0.999f, 0.25f,   // P Q
           0.0f, 0.0f, 1.0f,   0.5f, 0.5f, 0.5f};     // R S
  host().sensors[5] = s;
  activate();
  component.tick();
  const std::vector<RTC::CameraImage> samples = probe.take();
  ASSERT_EQ(1u, samples.size());
  // Each channel is multiplied by 255 and truncated, not rounded: 0.5 gives 127 (127.5), 0.999
  // gives 254 (254.745) and 0.25 gives 63 (63.75). Q, with red 0, green 0.999 and blue 0.25,
  // therefore ends the picture as 63, 254, 0.
  const unsigned char expected[] = {255, 0, 0,   127, 127, 127,   // R S
                                    0, 127, 255, 63, 254, 0};     // P Q
  ASSERT_EQ(12u, samples[0].pixels.length());
  for (CORBA::ULong k = 0; k < 12; ++k) EXPECT_EQ(expected[k], samples[0].pixels[k]) << "byte " << k;
  // The image is taken as the host holds it (no rendering request) and released.
  const std::vector<std::string> calls = fakehost::visionCalls();
  // The whole list is compared, so an additional host call or a changed order fails the test. The
  // resolution request here belongs to the publishing tick, which repeats it to notice a changed
  // sensor.
  const std::vector<std::string> expectedCalls = {"simGetVisionSensorResolution", "simGetVisionSensorImage",
                                                  "simReleaseBuffer:image"};
  EXPECT_EQ(expectedCalls, calls);
  EXPECT_TRUE(host().outstanding.empty());
}

TEST_F(CameraComponent, FailingResolutionRequestFailsTheActivation) {
  fakehost::Sensor s = sensor(2, 2);
  s.resolutionResult = -1;
  host().sensors[5] = s;
  activate();
  EXPECT_NE(std::string::npos, output.text().find(" - Activating CameraRTC: cam\n -- Resolution Request Failed.\n"));
  EXPECT_EQ(std::string::npos, output.text().find("Camera Resolution"));
  // The activation already failed in the tick inside activate(); the state is read after one more
  // tick, and a further one shows that nothing is published afterwards.
  component.tick();
  EXPECT_EQ(RTC::ERROR_STATE, component.state());
  component.tick();
  EXPECT_TRUE(probe.take().empty());
}

TEST_F(CameraComponent, MissingImageWritesNothingAndTheNextExecutionTriesAgain) {
  host().sensors[5] = sensor(3, 2);
  activate();
  // The image is withheld only after a successful activation, so the failure falls in the
  // execution and the component can recover without being activated again.
  host().sensors[5].giveImage = false;
  component.tick();
  EXPECT_NE(std::string::npos, output.text().find(" -- ERROR, CameraRTC::No image received, but no error\n"));
  EXPECT_TRUE(probe.take().empty());
  host().sensors[5].giveImage = true;
  component.tick();
  const std::vector<RTC::CameraImage> samples = probe.take();
  ASSERT_EQ(1u, samples.size());
  // The last picture row is the host's first: red 0, green j/10, blue 1.
  EXPECT_EQ(255, samples[0].pixels[3 * 3 + 0]);
  // With 3 pixels of 3 bytes per row, the second picture row starts at byte 9. Offset 0 there is
  // blue and offset 2 is red.
  EXPECT_EQ(0, samples[0].pixels[3 * 3 + 2]);
  EXPECT_TRUE(host().outstanding.empty());
}

TEST_F(CameraComponent, ChangedResolutionSkipsTheImageUntilTheNextActivation) {
  host().sensors[5] = sensor(2, 2);
  activate();
  // The sensor is replaced under the same handle while the component is active, so its stored
  // geometry of 2 x 2 no longer matches.
  host().sensors[5] = sensor(4, 3);
  component.tick();
  component.tick();
  EXPECT_TRUE(probe.take().empty());
  // The sizes have to be compared before the image is requested, so no image buffer is ever taken
  // from the host in this state.
  for (const auto& call : host().calls) EXPECT_NE("simGetVisionSensorImage", call.function);
  const std::string line =
      " -- CameraRTC::Sensor resolution differs from the activation's, no image until the next activation.\n";
  const std::string text = output.text();
  ASSERT_NE(std::string::npos, text.find(line));
  EXPECT_EQ(text.find(line), text.rfind(line)) << "said more than once";
  EXPECT_EQ(RTC::ACTIVE_STATE, component.state());

  // A new activation reads the resolution again; the image then has 4 * 3 * 3 = 36 bytes.
  component.deactivate();
  activate();
  component.tick();
  const std::vector<RTC::CameraImage> samples = probe.take();
  ASSERT_EQ(1u, samples.size());
  EXPECT_EQ(4, samples[0].width);
  EXPECT_EQ(3, samples[0].height);
  EXPECT_EQ(36u, samples[0].pixels.length());
}

}  // namespace
