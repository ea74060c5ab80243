// RobotRTC: joints driven from three input ports, observed on three output ports.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/MiddlewareLine.h"
#include "tests/components/ComponentHarness.h"
#include "tests/support/FakeHost.h"

namespace {

// Runs the joint component against a fake simulator whose state, reached through host(), holds the
// joint positions and forces it reads and records the calls it makes. A test builds an argument
// string, creates the component with a feeder on each input and a probe on each output, activates
// it, then ticks it. The tick inside activate() executes nothing, so targets sent after it are
// handled by the next tick. Results are read from the probes, the recorded calls and the captured
// output; a probe's samples and the recorded calls pile up until a test takes or clears them.
typedef fakehost::SetCall SetCall;

// The argument that spawnRobot writes, with the two configuration lists given.
std::string robotArgument(const std::string& names, const std::string& handles, const std::string& controlled,
                          const std::string& observed) {
  // The object name and handle are fixed, which is why the expected lines name arm. The two lists
  // under conf.default choose joints by name, while allNames and allHandles say which joints
  // exist: "j1,j2" with "11,12" makes j1 handle 11 and j2 handle 12.
  return "RobotRTC?exec_cxt.periodic.type=SynchExtTriggerEC&conf.default.objectName=arm"
         "&conf.default.controlledJointNames=" + controlled + "&conf.default.observedJointNames=" + observed +
         "&conf.__innerparam.objectName=arm&conf.__innerparam.objectHandle=10"
         "&conf.__innerparam.allNames=" + names + "&conf.__innerparam.allHandles=" + handles + "&";
}

// 1.2 and 2.0 do not give a bound parameter an empty value from
// createComponent's argument: it keeps its default, and an empty joint list
// cannot be spawned there.
bool emptyValuesDropped() { return std::string(quillon::middlewareLine()) != "1.1"; }
const char* const emptyValuesDroppedReason = "1.2 and 2.0 keep a bound parameter's default for an empty value";

class RobotComponent : public ::testing::Test {
 protected:
  // Handles 11 and 12 are those createTwoJoints passes. These positions, forces and the time 2.0
  // are exact in single precision, so tests can compare the published doubles and the time stamp
  // with EXPECT_EQ.
  RobotComponent() {
    host().timeStep = 0.05f;
    host().simulationTime = 2.0f;
    host().jointPositions = {{11, 0.5f}, {12, -0.25f}};
    host().jointForces = {{11, 3.0f}, {12, 4.0f}};
  }

  fakehost::State& host() { return fakeHost.host(); }

  // Creates the component and connects a feeder to every input and a probe to every output.
  void create(const std::string& argument) {
    // On a repeated call the new component is constructed before the old one is destroyed, and the
    // old feeders and probes go one by one as the lines below replace them.
    robot.reset(new ctest::Driven(argument));
    ASSERT_TRUE(robot->created());
    targetPosition.reset(new ctest::Feeder<RTC::TimedDoubleSeq>("position", robot->port("targetPosition")));
    targetVelocity.reset(new ctest::Feeder<RTC::TimedDoubleSeq>("velocity", robot->port("targetVelocity")));
    targetForce.reset(new ctest::Feeder<RTC::TimedDoubleSeq>("force", robot->port("targetForce")));
    currentPosition.reset(new ctest::Probe<RTC::TimedDoubleSeq>("position", robot->port("currentPosition")));
    currentVelocity.reset(new ctest::Probe<RTC::TimedDoubleSeq>("velocity", robot->port("currentVelocity")));
    currentForce.reset(new ctest::Probe<RTC::TimedDoubleSeq>("force", robot->port("currentForce")));
    ASSERT_TRUE(targetPosition->connected() && targetVelocity->connected() && targetForce->connected());
    ASSERT_TRUE(currentPosition->connected() && currentVelocity->connected() && currentForce->connected());
  }

  // The defaults control and observe both joints, so every target sequence must then hold two
  // values.
  void createTwoJoints(const std::string& controlled = "j1,j2", const std::string& observed = "j1,j2") {
    create(robotArgument("j1,j2", "11,12", controlled, observed));
  }

  // Activates and runs the activation tick (and no execution); true when
  // the activation succeeded.
  bool activate() {
    // A capture of its own, so that a success line printed by an earlier activation cannot count
    // for this one. A capture the test opened before still receives these lines, as the tests that
    // search them afterwards rely on.
    ctest::CapturedOutput output;
    robot->activate();
    robot->tick();
    return output.text().find(" -- Succeeded.\n") != std::string::npos;
  }

  // Empties the probes, so that a later only() finds just the sample of the tick after this call.
  void takeAll() {
    currentPosition->take();
    currentVelocity->take();
    currentForce->take();
  }

  void send(ctest::Feeder<RTC::TimedDoubleSeq>& feeder, const std::vector<double>& values) {
    RTC::TimedDoubleSeq sample = ctest::doubles(values);
    feeder.write(sample);
  }

  // The only sample each output received.
  std::vector<double> only(ctest::Probe<RTC::TimedDoubleSeq>& probe) {
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value. With no sample the result is an empty vector; with several, the last one, after the
    // failure is reported.
    const std::vector<RTC::TimedDoubleSeq> samples = probe.take();
    EXPECT_EQ(1u, samples.size());
    return samples.empty() ? std::vector<double>{} : ctest::values(samples.back());
  }

  // Members are destroyed in reverse order: probes and feeders first, then the component, and the
  // fake host last. Keep this order, so that the component does not outlive the host it works on.
  fakehost::Scope fakeHost;
  std::unique_ptr<ctest::Driven> robot;
  std::unique_ptr<ctest::Feeder<RTC::TimedDoubleSeq>> targetPosition, targetVelocity, targetForce;
  std::unique_ptr<ctest::Probe<RTC::TimedDoubleSeq>> currentPosition, currentVelocity, currentForce;
};

TEST_F(RobotComponent, InitialisationAndActivationLines) {
  ctest::CapturedOutput output;
  // The space in "j1, j2" is deliberate: the configuration line prints the list as it was given,
  // and the lookup still finds j2.
  create(robotArgument("j1,j2", "11,12", "j1, j2", "j2"));
  EXPECT_EQ(
      " - Initializing RobotRTC(arm)\n"
      " -- All Joint Names = j1,j2\n"
      " -- All Joint Handles =11,12\n"
      " -- Initialization Ended.\n",
      output.text());
  ASSERT_TRUE(activate());
  EXPECT_NE(std::string::npos, output.text().find(
                                   " - Activating RobotRTC(arm)\n"
                                   " -- config: controlledJointNames=j1, j2\n"
                                   " -- config: observedJointNames=j2\n"
                                   " -- Succeeded.\n"));
  // The expected text joins the activation's success line directly to the deactivation line, so
  // nothing may be printed between the two.
  robot->deactivate();
  EXPECT_NE(std::string::npos, output.text().find(" -- Succeeded.\n - Deactivated RobotRTC(arm)\n"));
}

TEST_F(RobotComponent, PublishesObservedJointsInListOrderWithTheTimestamp) {
  // An observed list may repeat a joint and need not follow allNames: j2,j1,j2 gives three values,
  // with j2 read into the first and the last.
  createTwoJoints("j1,j2", "j2,j1,j2");
  ASSERT_TRUE(activate());
  robot->tick();
  const std::vector<RTC::TimedDoubleSeq> positions = currentPosition->take();
  ASSERT_EQ(1u, positions.size());
  EXPECT_EQ((std::vector<double>{-0.25, 0.5, -0.25}), ctest::values(positions[0]));
  EXPECT_EQ(2u, positions[0].tm.sec);
  EXPECT_EQ(0u, positions[0].tm.nsec);
  EXPECT_EQ((std::vector<double>{4.0, 3.0, 4.0}), only(*currentForce));
  // The first execution after an activation that lengthened the outputs has
  // no previous position: velocity 0.
  EXPECT_EQ((std::vector<double>{0.0, 0.0, 0.0}), only(*currentVelocity));
}

TEST_F(RobotComponent, SetCallsFollowTheControlledListAndThePortOrder) {
  createTwoJoints("j1, j2", "j1");
  ASSERT_TRUE(activate());
  // Sent in the reverse of the expected order, so the order of the calls must come from the
  // component and not from the arrival of the samples.
  send(*targetForce, {7.0, 8.0});
  send(*targetVelocity, {0.5, -1.25});
  send(*targetPosition, {0.1, 0.2});
  robot->tick();
  const std::vector<std::pair<std::string, int>> expected = {
      {"simSetJointTargetPosition", 11}, {"simSetJointTargetPosition", 12}, {"simSetJointTargetVelocity", 11},
      {"simSetJointTargetVelocity", 12}, {"simSetJointForce", 11},          {"simSetJointForce", 12}};
  ASSERT_EQ(expected.size(), host().setCalls.size());
  // Single precision, since the doubles sent are narrowed on their way to the host: 0.1 arrives as
  // 0.1f, and the comparison is exact.
  const float values[] = {0.1f, 0.2f, 0.5f, -1.25f, 7.0f, 8.0f};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(expected[i].first, host().setCalls[i].function) << i;
    EXPECT_EQ(expected[i].second, host().setCalls[i].handle) << i;
    EXPECT_EQ(values[i], host().setCalls[i].value) << i;
  }
  // Without new data nothing is sent again.
  robot->tick();
  EXPECT_EQ(expected.size(), host().setCalls.size());
}

TEST_F(RobotComponent, LengthMismatchStopsTheExecutionWithTwoLinesUntilAReset) {
  createTwoJoints();
  ASSERT_TRUE(activate());
  send(*targetPosition, {0.1, 0.2});
  // Three values for two controlled joints. Positions are handled before velocities, so the two
  // position calls have been made by the time this length is found wrong.
  send(*targetVelocity, {1.0, 2.0, 3.0});
  send(*targetForce, {5.0, 6.0});
  // Drops the calls recorded so far, so that the check over host().calls below sees the failing
  // tick alone.
  host().calls.clear();
  ctest::CapturedOutput output;
  robot->tick();
  EXPECT_EQ(
      " - onExecute(arm): Invalid Data number. This RTC reuqires 2 data size.\n"
      " -- But 3 data is sent.\n",
      output.text());
  // The positions handled before stay sent; forces are not looked at, no joint is read.
  ASSERT_EQ(2u, host().setCalls.size());
  EXPECT_EQ("simSetJointTargetPosition", host().setCalls[1].function);
  for (const auto& call : host().calls) EXPECT_EQ("simSetJointTargetPosition", call.function);
  EXPECT_TRUE(currentPosition->take().empty());
  EXPECT_TRUE(currentVelocity->take().empty());
  EXPECT_TRUE(currentForce->take().empty());
  // The error state is checked after one more tick, not straight after the failing one; the reset
  // below likewise gets a tick before the inactive state is checked.
  robot->tick();
  EXPECT_EQ(RTC::ERROR_STATE, robot->state());

  // Not locked for good: the reset that the next simulation start makes,
  // then its activation, and a target of the right length drives the joints.
  EXPECT_EQ(RTC::PRECONDITION_NOT_MET, robot->activate());
  EXPECT_EQ(RTC::RTC_OK, robot->reset());
  robot->tick();
  EXPECT_EQ(RTC::INACTIVE_STATE, robot->state());
  ASSERT_TRUE(activate());
  host().setCalls.clear();
  // The three velocities refused earlier are not tried again: the only velocity calls that follow
  // carry 1.5 and 2.5.
  send(*targetVelocity, {1.5, 2.5});
  robot->tick();
  EXPECT_EQ(RTC::ACTIVE_STATE, robot->state());
  // The forces that the failed execution left unread in their port come too.
  ASSERT_EQ(4u, host().setCalls.size());
  const std::pair<const char*, float> expected[] = {{"simSetJointTargetVelocity", 1.5f},
                                                    {"simSetJointTargetVelocity", 2.5f},
                                                    {"simSetJointForce", 5.0f},
                                                    {"simSetJointForce", 6.0f}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(expected[i].first, host().setCalls[i].function) << i;
    EXPECT_EQ(expected[i].second, host().setCalls[i].value) << i;
  }
}

TEST_F(RobotComponent, EmptyControlledListAcceptsOnlyEmptySequences) {
  if (emptyValuesDropped()) GTEST_SKIP() << emptyValuesDroppedReason;
  createTwoJoints("", "j1");
  ASSERT_TRUE(activate());
  // With no controlled joint the required length is 0, so an empty sequence passes and the outputs
  // are still written. The single value sent later breaks the same rule.
  send(*targetVelocity, {});
  robot->tick();
  EXPECT_EQ(RTC::ACTIVE_STATE, robot->state());
  EXPECT_EQ(1u, currentPosition->take().size());
  ctest::CapturedOutput output;
  send(*targetVelocity, {1.0});
  robot->tick();
  EXPECT_EQ(
      " - onExecute(arm): Invalid Data number. This RTC reuqires 0 data size.\n"
      " -- But 1 data is sent.\n",
      output.text());
  EXPECT_TRUE(host().setCalls.empty());
}

TEST_F(RobotComponent, EmptyObservedListWritesThreeEmptySequences) {
  if (emptyValuesDropped()) GTEST_SKIP() << emptyValuesDroppedReason;
  createTwoJoints("j1", "");
  // 1.25 is exact in single precision, so the stamp is 1 s and 250000000 ns without rounding.
  host().simulationTime = 1.25f;
  ASSERT_TRUE(activate());
  robot->tick();
  for (auto* probe : {currentPosition.get(), currentVelocity.get(), currentForce.get()}) {
    const std::vector<RTC::TimedDoubleSeq> samples = probe->take();
    ASSERT_EQ(1u, samples.size());
    EXPECT_EQ(0u, samples[0].data.length());
    EXPECT_EQ(1u, samples[0].tm.sec);
    EXPECT_EQ(250000000u, samples[0].tm.nsec);
  }
}

TEST_F(RobotComponent, ActivationResolvesTheListFormat) {
  struct Case {
    const char* controlled;
    const char* observed;
    const char* errorLine;  // nullptr: the activation succeeds
    std::size_t outputs;
  };
  // A trailing comma adds no name, but an empty item between commas is looked up as an empty name.
  // Spaces before a name are skipped and text after a space inside an item is dropped: "a
  // ignored, c" finds a and fails on c. Case matters, and a name may repeat.
  const Case cases[] = {
      {"a,b,", "b, a", nullptr, 2},
      {"a,,b", "a", " -- ERROR: Can not find active joint name \n", 0},
      {"a", "a  ignored, c", " -- ERROR: Can not find active joint name c\n", 0},
      {"A", "a", " -- ERROR: Can not find active joint name A\n", 0},
      {"a", "a,a", nullptr, 2},
  };
  // The joints here have handles 1 and 2, and an observed handle needs both a position and a
  // force, or the execution would fail on reading it.
  host().jointPositions = {{1, 0.0f}, {2, 0.0f}};
  host().jointForces = {{1, 0.0f}, {2, 0.0f}};
  for (const Case& c : cases) {
    ctest::CapturedOutput output;
    create(robotArgument("a,b", "1,2", c.controlled, c.observed));
    const bool active = activate();
    EXPECT_EQ(c.errorLine == nullptr, active) << c.controlled << " / " << c.observed;
    if (c.errorLine) {
      EXPECT_NE(std::string::npos, output.text().find(c.errorLine)) << output.text();
      EXPECT_EQ(std::string::npos, output.text().find(" -- Succeeded.")) << output.text();
      continue;
    }
    robot->tick();
    EXPECT_EQ(c.outputs, only(*currentPosition).size()) << c.controlled << " / " << c.observed;
  }
}

TEST_F(RobotComponent, DefaultListIsLookedUpAsAJointNamedBrackets) {
  ctest::CapturedOutput output;
  // Made without any joint list, the component has "[]" as its list, which is taken as a name and
  // not as an empty list. The controlled list is resolved first, so the error comes before any
  // line about the observed one.
  create("RobotRTC?exec_cxt.periodic.type=SynchExtTriggerEC");
  EXPECT_FALSE(activate());
  EXPECT_NE(std::string::npos, output.text().find(
                                   " - Activating RobotRTC(none)\n"
                                   " -- config: controlledJointNames=[]\n"
                                   " -- ERROR: Can not find active joint name []\n"));
  robot->tick();
  EXPECT_EQ(RTC::ERROR_STATE, robot->state());
  EXPECT_TRUE(host().calls.empty());
}

// allNames and allHandles are paired by position: a name past the end of a
// shorter handle list, or whose handle item is not an integer, is not a joint.
TEST_F(RobotComponent, NamesWithoutAUsableHandleAreDropped) {
  const char* handleLists[] = {"11", "11,x"};
  for (const char* handles : handleLists) {
    // The unusable entry for j2 does no harm while no list asks for j2; the second component
    // observes it and fails to activate.
    create(robotArgument("j1,j2", handles, "j1", "j1"));
    EXPECT_TRUE(activate()) << handles;
    ctest::CapturedOutput output;
    create(robotArgument("j1,j2", handles, "j1", "j2"));
    EXPECT_FALSE(activate()) << handles;
    EXPECT_NE(std::string::npos, output.text().find(" -- ERROR: Can not find active joint name j2\n"));
  }
}

TEST_F(RobotComponent, VelocityIsTheChangeOverOneTimeStep) {
  createTwoJoints("j1", "j1");
  host().jointPositions[11] = 0.3f;
  ASSERT_TRUE(activate());
  robot->tick();
  // The first execution only supplies the previous position; its samples are dropped so that
  // only() sees the second.
  takeAll();
  host().jointPositions[11] = 0.31f;
  robot->tick();
  const std::vector<double> velocity = only(*currentVelocity);
  ASSERT_EQ(1u, velocity.size());
  EXPECT_NEAR(0.2, velocity[0], 1e-5);
  // Exact equality pins the arithmetic: both positions and the time step are widened to double
  // before the subtraction and the division. The test leaves simulationTime alone, so the divisor
  // is the host's time step and not a difference of stamps.
  EXPECT_EQ((static_cast<double>(0.31f) - static_cast<double>(0.3f)) / static_cast<double>(0.05f), velocity[0]);
}

TEST_F(RobotComponent, ReactivationKeepsThePreviousPosition) {
  createTwoJoints("j1", "j1");
  host().jointPositions[11] = 1.0f;
  ASSERT_TRUE(activate());
  robot->tick();
  robot->deactivate();
  takeAll();
  // The previous position 1.0 outlives the deactivation: (1.1 - 1.0) / 0.05 gives 2, where a
  // forgotten position would give 0.
  host().jointPositions[11] = 1.1f;
  ASSERT_TRUE(activate());
  robot->tick();
  const std::vector<double> velocity = only(*currentVelocity);
  ASSERT_EQ(1u, velocity.size());
  EXPECT_NEAR(2.0, velocity[0], 1e-5);
}

TEST_F(RobotComponent, ListsAreRebuiltFromTheDefaultSetAtEachActivation) {
  createTwoJoints("j1", "j1");
  host().jointPositions[11] = 1.0f;
  ASSERT_TRUE(activate());
  robot->tick();
  robot->deactivate();
  takeAll();
  // Changed while the component is inactive; the next activation reads the lists again.
  robot->rtc()->getProperties().setProperty("conf.default.observedJointNames", "j1,j2");
  robot->rtc()->getProperties().setProperty("conf.default.controlledJointNames", "j2");
  host().jointPositions[11] = 1.1f;
  ASSERT_TRUE(activate());
  robot->tick();
  const std::vector<double> velocity = only(*currentVelocity);
  ASSERT_EQ(2u, velocity.size());
  EXPECT_NEAR(2.0, velocity[0], 1e-5);  // j1 was published before
  EXPECT_EQ(0.0, velocity[1]);          // j2 is new: no previous position
  EXPECT_EQ((std::vector<double>{static_cast<double>(1.1f), -0.25}), only(*currentPosition));
  // One value is now the right length, and it goes to handle 12 because the controlled list has
  // become j2 alone.
  send(*targetPosition, {0.75});
  robot->tick();
  ASSERT_EQ(1u, host().setCalls.size());
  EXPECT_EQ(12, host().setCalls[0].handle);
}

// A target that arrived after the last execution of a run stays in the
// port's buffer, also when its writer goes and another one connects: the
// first execution of the next run applies it, once.
TEST_F(RobotComponent, ATargetLeftFromAnEarlierRunIsAppliedAtTheNextStart) {
  const bool writerReplaced[] = {false, true};
  for (const bool replaced : writerReplaced) {
    SCOPED_TRACE(replaced ? "writer replaced" : "writer kept");
    createTwoJoints("j1,j2", "j1");
    // The fake host lives through both rounds while the component is made anew, so the calls of
    // the first round must be cleared here.
    host().setCalls.clear();
    ASSERT_TRUE(activate());
    robot->tick();
    send(*targetPosition, {0.1545, -0.3346});
    robot->deactivate();
    if (replaced) {
      ASSERT_EQ(RTC::RTC_OK, robot->port("targetPosition")->disconnect_all());
      targetPosition.reset(new ctest::Feeder<RTC::TimedDoubleSeq>("position", robot->port("targetPosition"),
                                                                   ctest::BufferLength::PortsOwn));
      ASSERT_TRUE(targetPosition->connected());
    }
    // Neither the deactivation nor the change of writer sends the waiting target.
    EXPECT_TRUE(host().setCalls.empty());

    ASSERT_TRUE(activate());
    robot->tick();
    ASSERT_EQ(2u, host().setCalls.size());
    EXPECT_EQ("simSetJointTargetPosition", host().setCalls[0].function);
    EXPECT_EQ(11, host().setCalls[0].handle);
    EXPECT_EQ(0.1545f, host().setCalls[0].value);
    EXPECT_EQ(12, host().setCalls[1].handle);
    EXPECT_EQ(-0.3346f, host().setCalls[1].value);
    // The target was consumed by the execution before, so the count stays at two.
    robot->tick();
    EXPECT_EQ(2u, host().setCalls.size());
  }
}

TEST_F(RobotComponent, FailedJointReadsStopTheExecution) {
  struct Case {
    bool positionFails;
    const char* line;
  };
  const Case cases[] = {{true, " - onExecute(arm): GetJointPosition (handle=12) failed.\n"},
                        {false, " - onExecute(arm): GetJointForce (handle=12) failed.\n"}};
  for (const Case& c : cases) {
    createTwoJoints();
    // The round before erased joint 12 from one of the maps, so both are filled again.
    host().jointPositions = {{11, 0.5f}, {12, -0.25f}};
    host().jointForces = {{11, 3.0f}, {12, 4.0f}};
    ASSERT_TRUE(activate());
    // Erased after the activation, so that it is the execution that fails. Joint 11 is still
    // readable, and in the second case all positions are too, yet no output gets a sample: nothing
    // is published unless every read succeeds.
    if (c.positionFails)
      host().jointPositions.erase(12);
    else
      host().jointForces.erase(12);
    ctest::CapturedOutput output;
    robot->tick();
    EXPECT_EQ(c.line, output.text());
    EXPECT_TRUE(currentPosition->take().empty());
    EXPECT_TRUE(currentVelocity->take().empty());
    EXPECT_TRUE(currentForce->take().empty());
    robot->tick();
    EXPECT_EQ(RTC::ERROR_STATE, robot->state());
  }
}

}  // namespace
