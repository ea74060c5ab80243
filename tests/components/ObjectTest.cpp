// ObjectRTC: the world pose of one object per execution.
#include <gtest/gtest.h>

#include <string>

#include "tests/components/ComponentHarness.h"
#include "tests/support/FakeHost.h"

namespace {

class ObjectComponent : public ::testing::Test {
 protected:
  ObjectComponent()
      : component("ObjectRTC?exec_cxt.periodic.type=SynchExtTriggerEC&conf.default.objectName=box"
                  "&conf.__innerparam.objectName=box&conf.__innerparam.objectHandle=7&"),
        probe("poseProbe", component.port("pose")) {
    host().positions[7] = {1.0f, 2.0f, 0.5f};
    host().orientations[7] = {0.0f, 0.0f, 1.5708f};
    host().simulationTime = 1.25f;
  }

  fakehost::State& host() { return fakeHost.host(); }

  void activate() {
    component.activate();
    component.tick();
    host().calls.clear();
  }

  fakehost::Scope fakeHost;
  ctest::Driven component;
  ctest::Probe<RTC::TimedPose3D> probe;
};

TEST_F(ObjectComponent, PublishesTheWorldPoseWidenedWithTheSimulationTime) {
  ASSERT_TRUE(probe.connected());
  activate();
  component.tick();
  const std::vector<RTC::TimedPose3D> samples = probe.take();
  ASSERT_EQ(1u, samples.size());
  const RTC::TimedPose3D& s = samples[0];
  EXPECT_EQ(1u, s.tm.sec);
  EXPECT_EQ(250000000u, s.tm.nsec);
  EXPECT_EQ(1.0, s.data.position.x);
  EXPECT_EQ(2.0, s.data.position.y);
  EXPECT_EQ(0.5, s.data.position.z);
  EXPECT_EQ(0.0, s.data.orientation.r);
  EXPECT_EQ(0.0, s.data.orientation.p);
  EXPECT_EQ(static_cast<double>(1.5708f), s.data.orientation.y);
  // Both reads are of object 7 in the world frame (the fake refuses any other frame).
  ASSERT_EQ(3u, host().calls.size());
  EXPECT_EQ("simGetObjectPosition 7 -1", host().calls[0].text);
  EXPECT_EQ("simGetObjectOrientation 7 -1", host().calls[1].text);
  EXPECT_EQ("simGetSimulationTime", host().calls[2].function);
}

TEST_F(ObjectComponent, WritesOneSamplePerExecutionAlsoWhenNothingMoved) {
  activate();
  for (int i = 0; i < 3; ++i) component.tick();
  EXPECT_EQ(3u, probe.take().size());
}

TEST_F(ObjectComponent, PublishesNothingTheHostDidNotGive) {
  activate();
  host().orientations.erase(7);  // the orientation call fails
  component.tick();
  EXPECT_TRUE(probe.take().empty());
  host().positions.erase(7);  // the object is gone
  component.tick();
  EXPECT_TRUE(probe.take().empty());
  EXPECT_EQ(RTC::ACTIVE_STATE, component.state());
  host().positions[7] = {4.0f, 5.0f, 6.0f};
  host().orientations[7] = {0.1f, 0.2f, 0.3f};
  component.tick();
  const std::vector<RTC::TimedPose3D> samples = probe.take();
  ASSERT_EQ(1u, samples.size());
  EXPECT_EQ(4.0, samples[0].data.position.x);
  EXPECT_EQ(static_cast<double>(0.3f), samples[0].data.orientation.y);
}

// objectName is informational: a new value shows in the next activating line
// while the component goes on reading the object whose handle it was given.
TEST_F(ObjectComponent, ANewObjectNameChangesOnlyTheNextActivatingLine) {
  host().positions[8] = {9.0f, 9.0f, 9.0f};
  host().orientations[8] = {0.0f, 0.0f, 0.0f};
  activate();
  ASSERT_TRUE(component.configure("objectName", "other"));
  ctest::CapturedOutput output;
  // The middleware applies the change after this execution.
  component.tick();
  component.tick();
  EXPECT_EQ("", output.text());
  component.deactivate();
  component.activate();
  component.tick();
  component.tick();
  EXPECT_EQ(" - Activating ObjectRTC: other\n", output.text());
  const std::vector<RTC::TimedPose3D> samples = probe.take();
  ASSERT_EQ(3u, samples.size());
  for (const RTC::TimedPose3D& s : samples) EXPECT_EQ(1.0, s.data.position.x);
  for (const auto& call : host().calls) {
    if (call.function != "simGetSimulationTime") {
      EXPECT_EQ(7, call.handle) << call.function;
    }
  }
}

}  // namespace
