// The spawn argument string and the holder's tick arithmetic.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/HolderTiming.h"
#include "runtime/SpawnArgument.h"

namespace {

// The "&" before the caller's argument is written even when that argument is empty, hence the one
// at the end.
TEST(SpawnArgument, CameraWithEmptyArgumentEndsInTheSeparator) {
  EXPECT_EQ(quillon::objectSpawnArgument("CameraRTC", "cam1", 23, ""),
            "CameraRTC?exec_cxt.periodic.type=SynchExtTriggerEC&conf.default.objectName=cam1"
            "&conf.__innerparam.objectName=cam1&conf.__innerparam.objectHandle=23&");
}

// Nothing is escaped: an "&" inside the caller's text separates parameters like the others, so
// "a=1&b=2" adds two of them.
TEST(SpawnArgument, CallerArgumentIsAppendedUnchanged) {
  EXPECT_EQ(quillon::objectSpawnArgument("ObjectRTC", "box", 7, "conf.default.x=1"),
            "ObjectRTC?exec_cxt.periodic.type=SynchExtTriggerEC&conf.default.objectName=box"
            "&conf.__innerparam.objectName=box&conf.__innerparam.objectHandle=7&conf.default.x=1");
  EXPECT_EQ(quillon::objectSpawnArgument("DepthRTC", "d", 1, "a=1&b=2"),
            "DepthRTC?exec_cxt.periodic.type=SynchExtTriggerEC&conf.default.objectName=d"
            "&conf.__innerparam.objectName=d&conf.__innerparam.objectHandle=1&a=1&b=2");
}

// The "#" of the object name also goes in as it is. The buffer size of 4096 is not passed by the
// caller; the function adds it.
TEST(SpawnArgument, TubeFedKindsCarryTubeAndBufferSize) {
  EXPECT_EQ(quillon::tubeSpawnArgument("AccelerometerRTC", "Accelerometer#2", 12, 3, ""),
            "AccelerometerRTC?exec_cxt.periodic.type=SynchExtTriggerEC&conf.default.objectName=Accelerometer#2"
            "&conf.__innerparam.objectName=Accelerometer#2&conf.__innerparam.objectHandle=12"
            "&conf.__innerparam.tubeHandle=3&conf.__innerparam.bufSize=4096&");
}

// The joint names fill three keys, so by default each joint is both controlled and observed. Names
// and handles are matched by position: j1 is 5, j2 is 8, j3 is 11.
TEST(SpawnArgument, RobotCarriesItsJoints) {
  EXPECT_EQ(quillon::jointsSpawnArgument("RobotRTC", "Arm", 4, {"j1", "j2", "j3"}, {5, 8, 11}, "conf.default.x=1"),
            "RobotRTC?exec_cxt.periodic.type=SynchExtTriggerEC&conf.default.objectName=Arm"
            "&conf.default.controlledJointNames=j1,j2,j3&conf.default.observedJointNames=j1,j2,j3"
            "&conf.__innerparam.objectName=Arm&conf.__innerparam.objectHandle=4"
            "&conf.__innerparam.allNames=j1,j2,j3&conf.__innerparam.allHandles=5,8,11&conf.default.x=1");
}

// The joint keys stay, with empty values, when there are no joints.
TEST(SpawnArgument, RobotWithoutJointsHasEmptyJointValues) {
  EXPECT_EQ(quillon::jointsSpawnArgument("RobotRTC", "Base", 9, {}, {}, ""),
            "RobotRTC?exec_cxt.periodic.type=SynchExtTriggerEC&conf.default.objectName=Base"
            "&conf.default.controlledJointNames=&conf.default.observedJointNames="
            "&conf.__innerparam.objectName=Base&conf.__innerparam.objectHandle=9"
            "&conf.__innerparam.allNames=&conf.__innerparam.allHandles=&");
}

// Each kind's spawn hands over what its recipe takes: the joints, the tube or
// the object alone.
TEST(SpawnArgument, EveryKindGivesTheArgumentOfItsRecipe) {
  // The call below passes every kind the same object handle 4, tube handle 9 and joint j1. A kind
  // has to leave out what its recipe does not use: the camera's expected text has neither tube nor
  // joint.
  const std::vector<std::string> names = {"j1"};
  const std::vector<int> handles = {5};
  struct Case {
    const char* type;
    std::string expected;
  };
  const Case cases[] = {
      {"RobotRTC", quillon::jointsSpawnArgument("RobotRTC", "o", 4, names, handles, "x=1")},
      {"RangeRTC", quillon::tubeSpawnArgument("RangeRTC", "o", 4, 9, "x=1")},
      {"AccelerometerRTC", quillon::tubeSpawnArgument("AccelerometerRTC", "o", 4, 9, "x=1")},
      {"GyroRTC", quillon::tubeSpawnArgument("GyroRTC", "o", 4, 9, "x=1")},
      {"CameraRTC", quillon::objectSpawnArgument("CameraRTC", "o", 4, "x=1")},
      {"DepthRTC", quillon::objectSpawnArgument("DepthRTC", "o", 4, "x=1")},
      {"ObjectRTC", quillon::objectSpawnArgument("ObjectRTC", "o", 4, "x=1")},
  };
  // Ties the table to the list of kinds, so a kind added there fails here until it gets a row.
  ASSERT_EQ(sizeof cases / sizeof cases[0], quillon::componentKinds().size());
  for (const Case& c : cases) {
    const quillon::ComponentKind* kind = quillon::componentKindNamed(c.type);
    ASSERT_NE(kind, nullptr) << c.type;
    EXPECT_EQ(quillon::kindSpawnArgument(*kind, "o", 4, 9, names, handles, "x=1"), c.expected);
  }
}

// The tubes of the kinds' rows; a kind without a tube has no tube name.
TEST(SpawnArgument, TubeNames) {
  struct Case {
    const char* type;
    const char* object;
    int suffix;
    const char* tube;
  };
  // The suffix is appended as a number, -1 included, so an object without one still gets a
  // definite tube name. RangeRTC builds its tube name from the object's name instead and ignores
  // the suffix.
  const Case cases[] = {
      {"AccelerometerRTC", "Accelerometer#2", 2, "accelerometerData2"},
      {"AccelerometerRTC", "Accelerometer", -1, "accelerometerData-1"},
      {"GyroRTC", "Gyro#0", 0, "gyroData0"},
      {"RangeRTC", "Hokuyo", -1, "Hokuyo_HOKUYO"},
      {"CameraRTC", "cam1", 3, ""},
  };
  for (const Case& c : cases) {
    const quillon::ComponentKind* kind = quillon::componentKindNamed(c.type);
    ASSERT_NE(kind, nullptr) << c.type;
    EXPECT_EQ(quillon::spawnTubeName(kind->spawn, c.object, c.suffix), c.tube) << c.type;
  }
}

// A comma appears only between items, so one name has none and an empty list gives an empty
// string. Spaces inside a name are kept, and so is a negative handle.
TEST(SpawnArgument, Joining) {
  EXPECT_EQ(quillon::joinNames({}), "");
  EXPECT_EQ(quillon::joinNames({"a"}), "a");
  EXPECT_EQ(quillon::joinNames({"a", "b c"}), "a,b c");
  EXPECT_EQ(quillon::joinHandles({-1, 0, 42}), "-1,0,42");
}

// The division is done in double and the result narrowed once, which is why exact comparison with
// the float values holds.
TEST(HolderTiming, PeriodIsTheInverseRateKeptAsFloat) {
  EXPECT_EQ(quillon::periodOfRate(1000.0), 0.001f);
  EXPECT_EQ(quillon::periodOfRate(10.0), 0.1f);
  EXPECT_EQ(quillon::periodOfRate(3.0), static_cast<float>(1.0 / 3.0));
}

// due[i] and elapsed[i] are what step i + 1 must answer and leave behind, so both lists need the
// same length.
struct TimingCase {
  float period;
  float step;
  std::vector<bool> due;
  std::vector<float> elapsed;
};

// In the last case elapsed runs 0.03, 0.06 less 0.05 = 0.01, 0.04, then 0.07 less 0.05 = 0.02. The
// expected values are written as the same float operations because a literal such as 0.01f could
// differ in its last bits.
TEST(HolderTiming, DueWhenThePeriodIsReachedWithTheRemainderCarried) {
  const TimingCase cases[] = {
      {0.1f, 0.05f, {false, true, false, true}, {0.05f, 0.0f, 0.05f, 0.0f}},
      {0.05f, 0.05f, {true, true, true, true}, {0.0f, 0.0f, 0.0f, 0.0f}},
      // Below the step: once per step, nothing piled up.
      {0.001f, 0.05f, {true, true, true, true}, {0.0f, 0.0f, 0.0f, 0.0f}},
      // 0.03 + 0.03 passes 0.05: ticked, and the 0.01 beyond counts towards
      // the next period, which the fourth step then reaches.
      {0.05f, 0.03f,
       {false, true, false, true},
       {0.03f, 0.03f + 0.03f - 0.05f, 0.03f + 0.03f - 0.05f + 0.03f, 0.03f + 0.03f - 0.05f + 0.03f + 0.03f - 0.05f}},
  };
  for (const TimingCase& c : cases) {
    SCOPED_TRACE(c.period);
    float elapsed = 0.0f;
    for (size_t i = 0; i < c.due.size(); ++i) {
      // The call changes elapsed through its reference, so the comparison of elapsed has to come
      // after it.
      EXPECT_EQ(quillon::advanceElapsed(elapsed, c.step, c.period), c.due[i]) << "step " << i + 1;
      EXPECT_EQ(elapsed, c.elapsed[i]) << "step " << i + 1;
    }
  }
}

// Executions over 62 steps of 0.05 s (3.1 s) keep the requested rate up to
// the step rate: 15 Hz is not rounded down to every second step (10 Hz),
// nor 7 Hz to every third (6.67 Hz); and elapsed never reaches a period.
TEST(HolderTiming, AveragesTheRequestedRateUpToTheStepRate) {
  const struct {
    double rate;
    int ticks;
  } cases[] = {{1000.0, 62}, {30.0, 62}, {20.0, 62}, {15.0, 46}, {10.0, 31}, {7.0, 21}, {3.0, 9}};
  // Ticks are the whole periods in 3.1 s, at most one per step: 15 Hz gives 46.5, so 46, and 7 Hz
  // gives 21.7, so 21. From 20 Hz up, each of the 62 steps ticks.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    const float period = quillon::periodOfRate(c.rate);
    float elapsed = 0.0f;
    int ticks = 0;
    for (int step = 0; step < 62; ++step) {
      ticks += quillon::advanceElapsed(elapsed, 0.05f, period) ? 1 : 0;
      // Matters for rates above the step rate. At 30 Hz, carrying all of 0.05 - 0.033 = 0.017 s at
      // each step would leave 0.05 s after three steps, more than a period.
      EXPECT_LT(elapsed, period) << "step " << step + 1;
    }
    EXPECT_EQ(ticks, c.ticks);
  }
}

// The longer of period and step decides: 1/30 s is below 0.05 s, so the rate is 20 Hz, while 1/15
// s is above it and stays 15 Hz. The expected values widen the float first, because 0.05f as a
// double differs from 0.05 by more than EXPECT_DOUBLE_EQ allows.
TEST(HolderTiming, ExecutionRateIsTheStepRateForAPeriodBelowTheStep) {
  EXPECT_DOUBLE_EQ(quillon::executionRate(0.001f, 0.05f), 1.0 / static_cast<double>(0.05f));
  EXPECT_DOUBLE_EQ(quillon::executionRate(1.0f / 30, 0.05f), 1.0 / static_cast<double>(0.05f));
  EXPECT_DOUBLE_EQ(quillon::executionRate(0.05f, 0.05f), 1.0 / static_cast<double>(0.05f));
  EXPECT_DOUBLE_EQ(quillon::executionRate(1.0f / 15, 0.05f), 1.0 / static_cast<double>(1.0f / 15));
  // No step known yet: the context's own rate.
  EXPECT_DOUBLE_EQ(quillon::executionRate(0.001f, 0.0f), 1.0 / static_cast<double>(0.001f));
}

TEST(HolderTiming, AccumulatesInSinglePrecision) {
  // Ten thousand steps of 0.0001 reach 0.1 at the 1000th step in float
  // arithmetic (double arithmetic would need one step more).
  float elapsed = 0.0f;
  int steps = 0;
  bool due = false;
  // The bound of 2000 ends the loop if a tick never comes; the count then fails the check below
  // instead of hanging the test.
  while (!due && steps < 2000) {
    due = quillon::advanceElapsed(elapsed, 0.0001f, 0.1f);
    ++steps;
  }
  EXPECT_EQ(steps, 1000);
}

}  // namespace
