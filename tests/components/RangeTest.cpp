// RangeRTC: the scanner model's tube messages as RTC::RangeData.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/components/ComponentHarness.h"
#include "tests/support/FakeHost.h"

namespace {

// Drives a RangeRTC through the fake host: bytes queued on tube 3 are read by one tick, and the
// sample that leaves the range port is compared with values worked out by hand. Fixtures derived
// from RangeComponent differ only in the argument the component is created with; spawnedPrefix
// ends in an ampersand so that they can append parameters directly. Order matters: activate()
// spends one tick on the activation, and executions begin with the tick after it. The last test
// builds its own components, because there the activation has to fail.
const std::string spawnedPrefix =
    "RangeRTC?exec_cxt.periodic.type=SynchExtTriggerEC&conf.default.objectName=scan"
    "&conf.__innerparam.objectName=scan&conf.__innerparam.objectHandle=11"
    "&conf.__innerparam.tubeHandle=3&conf.__innerparam.bufSize=4096&";

// A tube message of (x, y, z) float triples, plus extra bytes.
std::string message(const std::vector<float>& xyz, std::size_t extraBytes = 0) {
  // Copies the floats as they lie in memory, 12 bytes a point; the filler lets a test end a
  // message in the middle of a point or of a float.
  std::string bytes(reinterpret_cast<const char*>(xyz.data()), xyz.size() * sizeof(float));
  return bytes + std::string(extraBytes, '\x7f');
}

// Bearings are radians from the x axis. The points are rounded to float here, so angles computed
// back from them match only to single precision.
std::string scanAt(const std::vector<double>& bearings, double r) {
  std::vector<float> xyz;
  for (double b : bearings) {
    xyz.push_back(static_cast<float>(r * std::cos(b)));
    xyz.push_back(static_cast<float>(r * std::sin(b)));
    xyz.push_back(0.0f);
  }
  return message(xyz);
}

class RangeComponent : public ::testing::Test {
 protected:
  explicit RangeComponent(const std::string& argument = spawnedPrefix)
      : output(), component(argument), probe("rangeProbe", component.port("range")) {
    host().simulationTime = 3.3f;
  }

  fakehost::State& host() { return fakeHost.host(); }

  void activate() {
    component.activate();
    component.tick();
    // Dropping the host calls recorded so far lets a test count just those of its own executions.
    host().calls.clear();
  }

  // Tube 3 is the tubeHandle of spawnedPrefix. The check is an EXPECT because ASSERT cannot be
  // used in a function that returns a value; on failure the caller gets an empty RangeData and
  // goes on.
  RTC::RangeData scan(const std::string& bytes) {
    host().tubeMessages[3].push_back(bytes);
    component.tick();
    std::vector<RTC::RangeData> samples = probe.take();
    EXPECT_EQ(1u, samples.size());
    return samples.empty() ? RTC::RangeData() : samples.back();
  }

  // Declared first so that the fake host exists before the component is created and is destroyed
  // after it; the probe comes last because it needs the component's port.
  fakehost::Scope fakeHost;
  ctest::CapturedOutput output;
  ctest::Driven component;
  ctest::Probe<RTC::RangeData> probe;
};

TEST_F(RangeComponent, DefaultActivationPublishesAZeroPoseAndTheRangeLimits) {
  activate();
  EXPECT_NE(std::string::npos,
            output.text().find(" - Activating RangeRTC: scan\n -- geometry_offset:0,0,0,0,0,0\n"));
  // The z value plays no part: (3, 4, 1) gives sqrt(9 + 16) = 5, where a distance in three
  // dimensions would be about 5.1.
  const RTC::RangeData data = scan(message({3.0f, 4.0f, 1.0f}));
  EXPECT_EQ(3u, data.tm.sec);
  // 3.3 has no exact float and 3.3f lies slightly below it, so the nanoseconds fall short of
  // 300000000.
  EXPECT_EQ(299999936u, data.tm.nsec);
  ASSERT_EQ(1u, data.ranges.length());
  EXPECT_EQ(5.0, data.ranges[0]);
  const RTC::Pose3D& pose = data.geometry.geometry.pose;
  EXPECT_EQ(0.0, pose.position.x);
  EXPECT_EQ(0.0, pose.position.y);
  EXPECT_EQ(0.0, pose.position.z);
  EXPECT_EQ(0.0, pose.orientation.r);
  EXPECT_EQ(0.0, pose.orientation.p);
  EXPECT_EQ(0.0, pose.orientation.y);
  EXPECT_EQ(30.0, data.config.maxRange);
  EXPECT_EQ(0.3, data.config.minRange);
  // What the component never sets is zero.
  EXPECT_EQ(0.0, data.geometry.geometry.size.l);
  EXPECT_EQ(0.0, data.geometry.geometry.size.w);
  EXPECT_EQ(0.0, data.geometry.geometry.size.h);
  EXPECT_EQ(0u, data.geometry.elementGeometries.length());
  EXPECT_EQ(0.0, data.config.rangeRes);
  EXPECT_EQ(0.0, data.config.frequency);
  EXPECT_EQ(0.0, data.config.angularRes);
  EXPECT_TRUE(host().outstanding.empty());
}

TEST_F(RangeComponent, MessagesGiveTheirWholePoints) {
  activate();
  struct Case {
    std::size_t floats;
    std::size_t extraBytes;
    CORBA::ULong points;
  };
  // Nine floats and 4 bytes make 40 bytes: three points of 12, with 4 left over that are dropped.
  // Two floats and 3 bytes make 11, less than one point, yet scan() still expects a sample, with
  // no ranges in it.
  const Case cases[] = {{9, 0, 3}, {9, 4, 3}, {2, 3, 0}, {6, 0, 2}};
  for (const Case& c : cases) {
    std::vector<float> xyz(c.floats, 1.0f);
    const RTC::RangeData data = scan(message(xyz, c.extraBytes));
    EXPECT_EQ(c.points, data.ranges.length()) << c.floats * 4 + c.extraBytes << " bytes";
    EXPECT_EQ(3u, data.tm.sec);
  }
  EXPECT_TRUE(host().outstanding.empty());
}

TEST_F(RangeComponent, NoPendingMessageWritesNothingAndReadsNoTime) {
  activate();
  component.tick();
  EXPECT_TRUE(probe.take().empty());
  ASSERT_EQ(1u, host().calls.size());
  EXPECT_EQ("simTubeRead 3", host().calls[0].text);
  // Pending messages are taken one per execution.
  host().tubeMessages[3].push_back(scanAt({0.0}, 1.0));
  // The different lengths tell the two messages apart: two ranges in the second sample show that
  // they are taken in the order they were queued.
  host().tubeMessages[3].push_back(scanAt({0.0, 0.1}, 1.0));
  component.tick();
  EXPECT_EQ(1u, probe.take().size());
  component.tick();
  const std::vector<RTC::RangeData> second = probe.take();
  ASSERT_EQ(1u, second.size());
  EXPECT_EQ(2u, second[0].ranges.length());
}

TEST_F(RangeComponent, FivePointsFixTheStepAndLimitsUntilTheNextActivation) {
  activate();
  // Neighbouring bearings lie 0.1 apart and the outermost are -0.2 and 0.2, which gives the step
  // and both limits.
  RTC::RangeData data = scan(scanAt({-0.2, -0.1, 0.0, 0.1, 0.2}, 2.0));
  EXPECT_FLOAT_EQ(0.1f, static_cast<float>(data.config.angularRes));
  EXPECT_FLOAT_EQ(0.2f, static_cast<float>(data.config.maxAngle));
  EXPECT_FLOAT_EQ(-0.2f, static_cast<float>(data.config.minAngle));
  const RTC::RangerConfig first = data.config;

  // On its own this scan would give a step of 1 and limits of -1 and 1, as it does after the
  // reactivation below. The exact comparisons show the first values being kept, while the number
  // of ranges still follows the message.
  data = scan(scanAt({-1.0, 0.0, 1.0}, 1.0));
  EXPECT_EQ(first.angularRes, data.config.angularRes);
  EXPECT_EQ(first.maxAngle, data.config.maxAngle);
  EXPECT_EQ(first.minAngle, data.config.minAngle);
  EXPECT_EQ(3u, data.ranges.length());

  component.deactivate();
  activate();
  data = scan(scanAt({-1.0, 0.0, 1.0}, 1.0));
  EXPECT_FLOAT_EQ(1.0f, static_cast<float>(data.config.angularRes));
  EXPECT_FLOAT_EQ(1.0f, static_cast<float>(data.config.maxAngle));
  EXPECT_FLOAT_EQ(-1.0f, static_cast<float>(data.config.minAngle));
}

TEST_F(RangeComponent, APointAtTheOriginIsPublishedAsZero) {
  activate();
  // The origin has no bearing, so these two points leave no neighbouring pair from which a step
  // could be taken.
  const RTC::RangeData data = scan(message({0.0f, 0.0f, 0.0f, 3.0f, 4.0f, 0.0f}));
  ASSERT_EQ(2u, data.ranges.length());
  EXPECT_EQ(0.0, data.ranges[0]);
  EXPECT_EQ(5.0, data.ranges[1]);
  // No valid pair: the step keeps its zero, so the limits stay open.
  EXPECT_EQ(0.0, data.config.angularRes);
  EXPECT_EQ(data.config.maxAngle, data.config.minAngle);
}

class ShortRangeComponent : public RangeComponent {
 protected:
  ShortRangeComponent() : RangeComponent(spawnedPrefix + "conf.default.maxRange=4&conf.default.minRange=0.5") {}
};

TEST_F(ShortRangeComponent, CapsDistancesAtMaxRange) {
  activate();
  // (3, 4) lies at distance 5 and is cut to 4; (1, 0) lies between the limits and keeps its 1.
  const RTC::RangeData data = scan(message({3.0f, 4.0f, 0.0f, 1.0f, 0.0f, 0.0f}));
  ASSERT_EQ(2u, data.ranges.length());
  EXPECT_EQ(4.0, data.ranges[0]);
  EXPECT_EQ(1.0, data.ranges[1]);
  EXPECT_EQ(4.0, data.config.maxRange);
  EXPECT_EQ(0.5, data.config.minRange);
}

class OffsetRangeComponent : public RangeComponent {
 protected:
  explicit OffsetRangeComponent(const std::string& offset)
      : RangeComponent(spawnedPrefix + "conf.default.geometry_offset=" + offset) {}
};

class MountedRange : public OffsetRangeComponent {
 protected:
  MountedRange() : OffsetRangeComponent("2.0, 0.0, 1.0, 0.0, 0.0, 3.14159") {}
};

TEST_F(MountedRange, PublishesTheMountingPose) {
  activate();
  EXPECT_NE(std::string::npos, output.text().find(" -- geometry_offset:2.0, 0.0, 1.0, 0.0, 0.0, 3.14159\n"));
  const RTC::RangeData data = scan(scanAt({0.0}, 1.0));
  const RTC::Pose3D& pose = data.geometry.geometry.pose;
  EXPECT_EQ(2.0, pose.position.x);
  EXPECT_EQ(0.0, pose.position.y);
  EXPECT_EQ(1.0, pose.position.z);
  EXPECT_EQ(0.0, pose.orientation.r);
  EXPECT_EQ(0.0, pose.orientation.p);
  // The item passes through single precision: 3.14159f widened to double is about 3.1415901, which
  // does not equal the double 3.14159.
  EXPECT_EQ(static_cast<double>(3.14159f), pose.orientation.y);
}

class TrailingCommaRange : public OffsetRangeComponent {
 protected:
  TrailingCommaRange() : OffsetRangeComponent("1,2,3,4,5,6,") {}
};

TEST_F(TrailingCommaRange, AcceptsSixItemsWithAFinalComma) {
  activate();
  EXPECT_EQ(RTC::ACTIVE_STATE, component.state());
  const RTC::RangeData data = scan(scanAt({0.0}, 1.0));
  EXPECT_EQ(3.0, data.geometry.geometry.pose.position.z);
  EXPECT_EQ(6.0, data.geometry.geometry.pose.orientation.y);
}

// An empty value in the argument counts as unset: the profile's defaults apply.
class EmptyValuesRange : public RangeComponent {
 protected:
  EmptyValuesRange() : RangeComponent(spawnedPrefix + "conf.default.geometry_offset=&conf.default.maxRange=") {}
};

TEST_F(EmptyValuesRange, ActivatesWithTheDefaults) {
  activate();
  EXPECT_EQ(RTC::ACTIVE_STATE, component.state());
  EXPECT_NE(std::string::npos, output.text().find(" -- geometry_offset:0,0,0,0,0,0\n")) << output.text();
  const RTC::RangeData data = scan(scanAt({0.0}, 1.0));
  EXPECT_EQ(0.0, data.geometry.geometry.pose.position.x);
  EXPECT_EQ(0.0, data.geometry.geometry.pose.orientation.y);
  EXPECT_EQ(30.0, data.config.maxRange);
}

const std::string invalidLines =
    " -- Invalid Value of the String Configuration: geometry_offset.\n"
    " -- geometry_offset must be \"x, y, z, r, p, y\"\n"
    " -- ex., geometry_offset=2.0, 0.0, 1.0, 0.0, 0.0, 3.14159\n";

// Every geometry_offset without exactly six items fails the activation with
// the three lines, and the component publishes nothing afterwards.
TEST(RangeGeometryOffset, WithoutSixItemsTheActivationFails) {
  // Too few items, too many, and stray commas. One final comma is accepted after six items, as
  // TrailingCommaRange shows, but a second one is not.
  const char* offsets[] = {"1,2,3,4,5", "1,2,3,4,5,6,7", "1,2,3,4,5,6,,", ","};
  fakehost::Scope fakeHost;
  for (const char* offset : offsets) {
    ctest::CapturedOutput output;
    ctest::Driven component(spawnedPrefix + "conf.default.geometry_offset=" + offset);
    ctest::Probe<RTC::RangeData> probe("rangeProbe", component.port("range"));
    component.activate();
    component.tick();
    // Joining the offset line and invalidLines into one search text also checks that nothing is
    // printed between them.
    EXPECT_NE(std::string::npos, output.text().find(" -- geometry_offset:" + std::string(offset) + "\n" + invalidLines))
        << '"' << offset << '"';
    // The tick above runs the failing activation; the error state is looked for only after one
    // more.
    component.tick();
    EXPECT_EQ(RTC::ERROR_STATE, component.state()) << '"' << offset << '"';
    fakeHost.host().tubeMessages[3].push_back(scanAt({0.0}, 1.0));
    component.tick();
    EXPECT_TRUE(probe.take().empty()) << '"' << offset << '"';
  }
}

}  // namespace
