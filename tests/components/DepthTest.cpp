// DepthRTC: one coloured point per pixel along rays from the image centre.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/components/ComponentHarness.h"
#include "tests/support/FakeHost.h"

namespace {

// The trailing "&" lets a fixture append further parameters, as ZeroResolutionDepth does. Handle 8
// is the key under which the tests store their sensor.
const std::string spawnedPrefix =
    "DepthRTC?exec_cxt.periodic.type=SynchExtTriggerEC&conf.default.objectName=kinect"
    "&conf.__innerparam.objectName=kinect&conf.__innerparam.objectHandle=8&";

// A sensor whose pixel k has depth 0.1 + 0.1 k and red 1, green 0.5, blue k/10.
fakehost::Sensor sensor(int width, int height) {
  fakehost::Sensor s;
  s.width = width;
  s.height = height;
  // k counts along the rows, so pixel (i, j) is k = i * width + j, with one depth value and three
  // colour values. The values are not limited to 1, which matters only to tests that look at them.
  for (int k = 0; k < width * height; ++k) {
    s.depth.push_back(0.1f + 0.1f * static_cast<float>(k));
    s.rgb.push_back(1.0f);
    s.rgb.push_back(0.5f);
    s.rgb.push_back(static_cast<float>(k) / 10.0f);
  }
  return s;
}

class DepthComponent : public ::testing::Test {
 protected:
  // The creation string is a parameter so that a derived fixture can set configuration values
  // before the component exists. The time 0.5 is exact in a float and appears as 500000000 ns in
  // the cloud.
  explicit DepthComponent(const std::string& argument = spawnedPrefix)
      : output(), component(argument), probe("cloudProbe", component.port("pointCloud")) {
    fakeHost.host().simulationTime = 0.5f;
  }

  fakehost::State& host() { return fakeHost.host(); }

  void activate() {
    component.activate();
    component.tick();
    // Drops the host calls made by the activation, so that recorded calls start with the next
    // tick.
    host().calls.clear();
  }

  // Takes everything waiting in the probe and reports a failure unless it was one cloud. Fatal
  // assertions cannot be used in a function that returns a value, so with no sample it returns an
  // empty cloud; callers must check the number of points before indexing.
  RTC::PointCloud onlySample() {
    std::vector<RTC::PointCloud> samples = probe.take();
    EXPECT_EQ(1u, samples.size());
    return samples.empty() ? RTC::PointCloud() : samples.back();
  }

  // Built from top to bottom and destroyed in reverse, so the component lives entirely within the
  // lifetime of the fake host and the capture.
  fakehost::Scope fakeHost;
  ctest::CapturedOutput output;
  ctest::Driven component;
  ctest::Probe<RTC::PointCloud> probe;
};

TEST_F(DepthComponent, PlacesEveryPixelAlongItsRayWithTheDefaultResolution) {
  host().sensors[8] = sensor(4, 2);
  activate();
  EXPECT_NE(std::string::npos,
            output.text().find(" - Activating DepthRTC: kinect\n -- Depth Resolution Width = 4\n"
                               " -- Depth Resolution Height= 2\n"));
  component.tick();
  const RTC::PointCloud cloud = onlySample();
  EXPECT_EQ(0u, cloud.tm.sec);
  EXPECT_EQ(500000000u, cloud.tm.nsec);
  ASSERT_EQ(8u, cloud.points.length());
  // The creation string sets no angularResolution, so this is the component's default step between
  // neighbouring rows and columns, used as radians.
  const double a = 0.9948;
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 4; ++j) {
      const int k = i * 4 + j;
      // Repeats the float arithmetic of sensor() and widens afterwards. Computing in double would
      // give slightly different depths and break the comparisons.
      const double d = static_cast<double>(0.1f + 0.1f * static_cast<float>(k));
      // Offsets count from row height / 2 and column width / 2, here 1 and 2. Pixel 3 (row 0,
      // column 3) has v = -0.9948, h = 0.9948 and depth 0.4.
      const double v = (i - 1) * a;
      const double h = (j - 2) * a;
      const RTC::PointCloudPoint& p = cloud.points[k];
      EXPECT_DOUBLE_EQ(d * std::cos(v) * std::cos(h), p.point.x) << "pixel " << k;
      EXPECT_DOUBLE_EQ(d * std::cos(v) * std::sin(h), p.point.y) << "pixel " << k;
      EXPECT_DOUBLE_EQ(d * std::sin(v), p.point.z) << "pixel " << k;
    }
  }
  // The centre pixel (row 1, column 2) lies on the x axis.
  EXPECT_DOUBLE_EQ(static_cast<double>(0.1f + 0.1f * 6.0f), cloud.points[6].point.x);
  // Index 6 is 1 * 4 + 2; both angles are zero there, so x is the full depth.
  EXPECT_EQ(0.0, cloud.points[6].point.y);
  EXPECT_EQ(0.0, cloud.points[6].point.z);
  // Colour components in declared order are the blue, green and red channels.
  EXPECT_EQ(0.0, cloud.points[0].colour.r);
  // Green 0.5 gives 127.5, which is truncated to 127.
  EXPECT_EQ(127.0, cloud.points[0].colour.g);
  EXPECT_EQ(255.0, cloud.points[0].colour.b);
  EXPECT_EQ(76.0, cloud.points[3].colour.r);  // 0.3 * 255 = 76.5
}

TEST_F(DepthComponent, AsksTheHostToRenderAndReleasesEveryBufferInOrder) {
  host().sensors[8] = sensor(2, 2);
  activate();
  component.tick();
  // Called for its check that one cloud was published; the cloud itself is not needed.
  onlySample();
  // Rendering comes first, so that depth and image belong to the current scene. The two auxiliary
  // buffers go back at once, while depth and image are held together until both have been used.
  const std::vector<std::string> expected = {
      "simCheckVisionSensor",          "simReleaseBuffer:auxValues",    "simReleaseBuffer:auxValuesCount",
      "simGetVisionSensorResolution",  "simGetVisionSensorDepthBuffer", "simGetVisionSensorImage",
      "simReleaseBuffer:depth",        "simReleaseBuffer:image"};
  EXPECT_EQ(expected, fakehost::visionCalls());
  ASSERT_EQ(1u, host().checkEntities.size());
  EXPECT_EQ(-2, host().checkEntities[0]);
  // activate() cleared the earlier calls, so entry 0 is the render request of this tick.
  EXPECT_EQ(8, host().calls[0].handle);
  EXPECT_TRUE(host().checkOutputsWereNull);
  EXPECT_TRUE(host().outstanding.empty());
}

TEST_F(DepthComponent, AFailedRenderReleasesNothingAndStillPublishes) {
  host().sensors[8] = sensor(2, 2);
  // With a failing check there are no auxiliary buffers to give back, so those two releases vanish
  // from the list and the rest stays the same.
  host().sensors[8].checkResult = -1;
  activate();
  component.tick();
  onlySample();
  const std::vector<std::string> expected = {"simCheckVisionSensor", "simGetVisionSensorResolution",
                                             "simGetVisionSensorDepthBuffer", "simGetVisionSensorImage",
                                             "simReleaseBuffer:depth", "simReleaseBuffer:image"};
  EXPECT_EQ(expected, fakehost::visionCalls());
}

TEST_F(DepthComponent, MissingBuffersWriteNothingAndLeaveNothingHeld) {
  host().sensors[8] = sensor(2, 2);
  activate();
  const std::string line = " -- ERROR, DepthRTC::No image received, but no error\n";

  // Case one: the depth buffer, which is requested first, is missing.
  host().sensors[8].giveDepth = false;
  component.tick();
  EXPECT_TRUE(probe.take().empty());
  EXPECT_NE(std::string::npos, output.text().find(line));

  // Case two: the depth buffer has been obtained when the image turns out to be missing, so it
  // must still be released before the execution gives up.
  host().sensors[8].giveDepth = true;
  host().sensors[8].giveImage = false;
  // Without this the last recorded call could stem from the tick before.
  host().calls.clear();
  component.tick();
  EXPECT_TRUE(probe.take().empty());
  EXPECT_EQ("simReleaseBuffer:depth", fakehost::visionCalls().back());
  EXPECT_TRUE(host().outstanding.empty());
  // Different first and last positions prove at least two occurrences: this error is reported
  // again for the second failure, unlike the messages about size and changed resolution, which
  // appear once.
  EXPECT_NE(output.text().find(line), output.text().rfind(line));

  host().sensors[8].giveImage = true;
  // Once both buffers are back, the same activation publishes again, with 2 * 2 = 4 points.
  component.tick();
  EXPECT_EQ(4u, onlySample().points.length());
  EXPECT_EQ(RTC::ACTIVE_STATE, component.state());
}

TEST_F(DepthComponent, FailingResolutionRequestFailsTheActivation) {
  host().sensors[8] = sensor(2, 2);
  host().sensors[8].resolutionResult = -1;
  activate();
  EXPECT_NE(std::string::npos, output.text().find(" - Activating DepthRTC: kinect\n -- Resolution Request Failed.\n"));
  // The failure happened in the tick inside activate(); the state is read one tick later.
  component.tick();
  EXPECT_EQ(RTC::ERROR_STATE, component.state());
  EXPECT_TRUE(probe.take().empty());
}

TEST_F(DepthComponent, ACloudOverTheOrbsMessageLimitIsToldAtItsActivation) {
  // 43669 points of 48 bytes, 16 of the other fields and 1024 of header room
  // make exactly the harness ORB's 2 MiB.
  const struct {
    int width;
    int height;
    // A case that expects a line must have height 1, because the check below looks for that height
    // directly in front of it.
    const char* line;  // null: none
  } cases[] = {
      {43669, 1, nullptr},
      {43670, 1,
       " -- DepthRTC::Point cloud of 2097200 bytes exceeds the ORB's message limit of 2097152 bytes and reaches no "
       "other process; raise the limit here and in the receivers: corba.args: -ORBgiopMaxMsgSize <bytes> in "
       "rtc.conf, or the environment variable ORBgiopMaxMsgSize.\n"},
      {200, 200, nullptr},
  };
  // All cases share one component. The first is exactly at the limit (43669 * 48 + 1040 = 2097152)
  // and must stay silent, one more point exceeds it by 48 bytes, and the last, with 40000 points,
  // shows that the message does not carry over to a smaller cloud.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    host().sensors[8] = sensor(c.width, c.height);
    // The capture grows over all cases, so only the text added after this position is examined.
    const std::string::size_type before = output.text().size();
    activate();
    // Two executions follow the activation to show that the line is not repeated with each cloud.
    component.tick();
    component.tick();
    // Ends this activation so that the next case reads its own resolution.
    component.deactivate();
    const std::string said = output.text().substr(before);
    if (c.line == nullptr) {
      EXPECT_EQ(std::string::npos, said.find("exceeds the ORB's message limit")) << said;
    } else {
      EXPECT_NE(std::string::npos, said.find(" -- Depth Resolution Height= 1\n" + std::string(c.line))) << said;
      EXPECT_EQ(said.find(c.line), said.rfind(c.line)) << "said more than once";
    }
  }
}

TEST_F(DepthComponent, ChangedResolutionSkipsTheCloudUntilTheNextActivation) {
  host().sensors[8] = sensor(2, 2);
  activate();
  // Swapped while active, so the sensor no longer has the size stored at activation.
  host().sensors[8] = sensor(3, 3);
  component.tick();
  component.tick();
  EXPECT_TRUE(probe.take().empty());
  // The render request may still be made. Only the requests for depth and image must be absent, as
  // the sizes are compared before them.
  for (const auto& call : host().calls) {
    EXPECT_NE("simGetVisionSensorImage", call.function);
    EXPECT_NE("simGetVisionSensorDepthBuffer", call.function);
  }
  EXPECT_TRUE(host().outstanding.empty());
  const std::string line =
      " -- DepthRTC::Sensor resolution differs from the activation's, no point cloud until the next activation.\n";
  const std::string text = output.text();
  ASSERT_NE(std::string::npos, text.find(line));
  EXPECT_EQ(text.find(line), text.rfind(line)) << "said more than once";

  component.deactivate();
  activate();
  component.tick();
  // After the new activation the cloud has 3 * 3 = 9 points.
  EXPECT_EQ(9u, onlySample().points.length());
}

TEST_F(DepthComponent, ANewAngularResolutionTakesEffectWithoutReactivation) {
  // With a width of 1 the column offset is 0 - 0 = 0, so the horizontal angle vanishes and only
  // the rows matter. Row 0 of 3 lies one step from the centre, at -0.25.
  host().sensors[8] = sensor(1, 3);
  activate();
  ASSERT_TRUE(component.configure("angularResolution", "0.25"));
  // The middleware updates the bound variable after an execution; the next
  // one uses it.
  component.tick();
  // Discards the cloud of the first tick, which may still use the old step, so that onlySample()
  // sees just the next one.
  probe.take();
  component.tick();
  const RTC::PointCloud cloud = onlySample();
  ASSERT_EQ(3u, cloud.points.length());
  const double d = static_cast<double>(0.1f);
  EXPECT_DOUBLE_EQ(d * std::cos(-0.25), cloud.points[0].point.x);
  EXPECT_DOUBLE_EQ(d * std::sin(-0.25), cloud.points[0].point.z);
}

class ZeroResolutionDepth : public DepthComponent {
 protected:
  // The step has to be in the creation string, since the base class creates the component in its
  // constructor.
  ZeroResolutionDepth() : DepthComponent(spawnedPrefix + "conf.default.angularResolution=0") {}
};

TEST_F(ZeroResolutionDepth, PutsEveryPointOnTheXAxisAndKeepsFarPixels) {
  fakehost::Sensor s = sensor(3, 2);
  // Index 5 is the last of the 3 * 2 pixels; its depth of 0.6 is replaced.
  s.depth[5] = 1.0f;  // the far clipping plane: still a point, unscaled
  host().sensors[8] = s;
  activate();
  component.tick();
  const RTC::PointCloud cloud = onlySample();
  ASSERT_EQ(6u, cloud.points.length());
  for (CORBA::ULong k = 0; k < 6; ++k) {
    // With a zero step both angles are zero for every pixel, the cosines are exactly 1 and the
    // sines 0. The depth therefore arrives unchanged in x and can be compared without tolerance.
    EXPECT_EQ(static_cast<double>(s.depth[k]), cloud.points[k].point.x);
    EXPECT_EQ(0.0, cloud.points[k].point.y);
    EXPECT_EQ(0.0, cloud.points[k].point.z);
  }
}

}  // namespace
