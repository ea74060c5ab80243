// The frame every simulator-bound component shares, seen through ObjectRTC,
// AccelerometerRTC, GyroRTC and RobotRTC created by the manager.
#include <gtest/gtest.h>

#include <string>

#include "components/ComponentFrame.h"
#include "tests/components/ComponentHarness.h"

namespace {

// Creates components from a type name plus this context string, drives them by hand and compares
// their properties, printed lines and state with fixed expectations. The context is triggered from
// outside, so a component advances by the test's ticks and not by a thread of its own. Where a
// test has a fake host and a component, the host scope is declared first: the component is then
// destroyed before the host functions are restored. The last two tests call the shared helper
// functions directly, without a component.
const std::string context = "?exec_cxt.periodic.type=SynchExtTriggerEC";

TEST(ComponentFrame, ProfileTablesGiveTheCommonRowsAndTheTypesOwn) {
  ctest::FakeHostScope fakeHost;
  const char* types[] = {"ObjectRTC", "AccelerometerRTC", "GyroRTC", "RobotRTC"};
  for (const char* type : types) {
    ctest::Driven component(type + context);
    ASSERT_TRUE(component.created()) << type;
    const coil::Properties& p = component.rtc()->getProperties();
    EXPECT_EQ(type, p.getProperty("implementation_id"));
    EXPECT_EQ(type, p.getProperty("type_name"));
    EXPECT_EQ("Simulator Robot RTC", p.getProperty("description"));
    EXPECT_EQ("1.0.0", p.getProperty("version"));
    EXPECT_EQ("Telvaro", p.getProperty("vendor"));
    EXPECT_EQ("Simulator", p.getProperty("category"));
    EXPECT_EQ("PERIODIC", p.getProperty("activity_type"));
    EXPECT_EQ("DataFlowComponent", p.getProperty("kind"));
    EXPECT_EQ("1", p.getProperty("max_instance"));
    EXPECT_EQ("C++", p.getProperty("language"));
    EXPECT_EQ("compile", p.getProperty("lang_type"));
    EXPECT_EQ("none", p.getProperty("conf.default.objectName"));
    EXPECT_EQ("text", p.getProperty("conf.__widget__.objectName"));
    // The joint name rows belong to RobotRTC alone. An absent key reads as an empty string, so the
    // same two checks show that the other three types lack them.
    const bool robot = std::string(type) == "RobotRTC";
    EXPECT_EQ(robot ? "[]" : "", p.getProperty("conf.default.activeJointNames")) << type;
    EXPECT_EQ(robot ? "text" : "", p.getProperty("conf.__widget__.activeJointNames")) << type;
  }
}

TEST(ComponentFrame, InitialisingAndActivatingLinesNameTheObject) {
  ctest::FakeHostScope fakeHost;
  ctest::CapturedOutput output;
  ctest::Driven component("ObjectRTC" + context +
                          "&conf.default.objectName=cam1&conf.__innerparam.objectName=cam1"
                          "&conf.__innerparam.objectHandle=23&");
  ASSERT_TRUE(component.created());
  // Compared before activate, this ties the initialising line to creation. The captured text
  // accumulates, so the comparison after the tick holds both lines.
  EXPECT_EQ(" - Initializing ObjectRTC: cam1\n", output.text());
  component.activate();
  component.tick();
  EXPECT_EQ(" - Initializing ObjectRTC: cam1\n - Activating ObjectRTC: cam1\n", output.text());
}

// A component made by its type name alone has no handle: it initialises and
// activates like any other, but never calls the host with the unset handle,
// and so never writes a sample.
TEST(ComponentFrame, WithoutInnerParametersNothingIsReadFromTheHost) {
  ctest::FakeHostScope fakeHost;
  // An unset handle is -1, so data is planted under that very key: a component that used it would
  // find something to read instead of failing quietly.
  fakeHost.host().positions[-1] = {1, 2, 3};
  fakeHost.host().orientations[-1] = {0, 0, 0};
  fakeHost.host().tubes[-1].push_back(std::string(12, '\0'));
  struct Case {
    const char* type;
    const char* lines;
  };
  const Case cases[] = {
      {"ObjectRTC", " - Initializing ObjectRTC: none\n - Activating ObjectRTC: none\n"},
      {"AccelerometerRTC",
       " - Initializing AccelerometerRTC: none\n -- TubeHandle = -1\n - Activating AccelerometerRTC: none\n"},
      {"GyroRTC", " - Initializing GyroRTC: none\n -- TubeHandle = -1\n - Activating GyroRTC: none\n"},
  };
  for (const Case& c : cases) {
    // A new capture for each type starts with empty text, so the lines of one case don't run into
    // the next.
    ctest::CapturedOutput output;
    ctest::Driven component(c.type + context);
    ASSERT_TRUE(component.created()) << c.type;
    EXPECT_EQ(RTC::RTC_OK, component.activate());
    for (int i = 0; i < 3; ++i) component.tick();
    // Still active after three ticks: having nothing to read must not put the component into its
    // error state.
    EXPECT_EQ(RTC::ACTIVE_STATE, component.state()) << c.type;
    EXPECT_EQ(c.lines, output.text());
  }
  // The streamed message is evaluated only when the check fails, so front() is not reached on an
  // empty list.
  EXPECT_TRUE(fakeHost.host().calls.empty()) << fakeHost.host().calls.front().first;
}

// Leading blanks are skipped, so "   23" gives 23. Text that doesn't start with a number and a
// missing key both give -1, the same value an unset handle has.
TEST(ComponentFrame, InnerHandleIsReadLikeATextStream) {
  coil::Properties properties;
  properties.setProperty("conf.__innerparam.objectHandle", "   23");
  properties.setProperty("conf.__innerparam.tubeHandle", "23");
  properties.setProperty("conf.__innerparam.bad", "x1");
  EXPECT_EQ(23, quillon::readInnerHandle(properties, "conf.__innerparam.objectHandle"));
  EXPECT_EQ(23, quillon::readInnerHandle(properties, "conf.__innerparam.tubeHandle"));
  EXPECT_EQ(-1, quillon::readInnerHandle(properties, "conf.__innerparam.bad"));
  EXPECT_EQ(-1, quillon::readInnerHandle(properties, "conf.__innerparam.missing"));
}

TEST(ComponentFrame, SimulationTimeStampReadsTheHostInSinglePrecision) {
  ctest::FakeHostScope fakeHost;
  fakeHost.host().simulationTime = 3.3f;
  const RTC::Time t = simulationTimeStamp();
  EXPECT_EQ(3u, t.sec);
  // The float nearest to 3.3 is about 3.29999995, whose fraction is some 299999952 ns. The
  // expected 299999936 is a multiple of 32, the spacing of floats of that size, so doing the
  // conversion in double precision would change this number.
  EXPECT_EQ(299999936u, t.nsec);
  // One call in all: seconds and nanoseconds must come from the same reading of the clock.
  ASSERT_EQ(1u, fakeHost.host().calls.size());
  EXPECT_EQ("simGetSimulationTime", fakeHost.host().calls[0].first);
}

}  // namespace
