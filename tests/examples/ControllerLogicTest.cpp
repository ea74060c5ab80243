// The controller's computations and command line, without the middleware.
#include <gtest/gtest.h>

#include <cmath>

#include "examples/arm_controller/ControllerLogic.h"

namespace {

// Checks the arm controller's pure functions by calling each with literal values and comparing the
// results. It covers the joint target wave, the joining of timestamps, naming paths, the choice of
// name server and the split of the command line. No state is shared between the tests, so they can
// run in any order and need no running process.
TEST(SineTarget, FollowsTheSineWithJointsPhasedApart) {
  struct Case {
    double amplitude, period, time;
    std::size_t joint, joints;
    double expected;
  } cases[] = {
      {0.5, 4.0, 0.0, 0, 3, 0.0},                               // starts where a straight arm is
      {0.5, 4.0, 1.0, 0, 3, 0.5},                               // a quarter period: the amplitude
      {0.5, 4.0, 3.0, 0, 3, -0.5},                              // three quarters: the other side
      {0.5, 4.0, 4.0, 0, 3, 0.0},                               // a whole period: back
      {0.5, 4.0, 0.0, 1, 2, 0.5},                               // two joints: a quarter turn apart
      {0.5, 4.0, 0.0, 1, 3, 0.5 * std::sin(M_PI / 3)},          // three: a sixth of a turn apart
      {0.5, 0.0, 1.0, 0, 3, 0.0},                               // no period: held at 0
      {0.5, -2.0, 1.0, 1, 3, 0.0},
      {0.5, 4.0, 1.0, 0, 0, 0.0},                               // no joints
  };
  for (const Case& c : cases)
    EXPECT_NEAR(quillon::sineTarget(c.amplitude, c.period, c.time, c.joint, c.joints), c.expected, 1e-12)
        << "t=" << c.time << " joint " << c.joint << "/" << c.joints << " period " << c.period;
}

TEST(StampSeconds, JoinsSecondsAndNanoseconds) {
  EXPECT_DOUBLE_EQ(quillon::stampSeconds(0, 0), 0.0);
  // A simulated time of 2.05 s as the robot stamps it, from single precision.
  EXPECT_DOUBLE_EQ(quillon::stampSeconds(2, 49999952), 2.049999952);
  // The largest unsigned 32-bit second count, which would turn negative if it passed through a
  // signed 32-bit integer.
  EXPECT_DOUBLE_EQ(quillon::stampSeconds(4294967295ul, 999999999), 4294967295.999999999);
}

TEST(RobotNamingPath, BareNamesAreLookedUpOnThisHost) {
  // A bare name gets the given host, the context and the extension put around it; a name that is
  // already a path comes back unchanged, even when it points to another host.
  EXPECT_EQ(quillon::robotNamingPath("RobotRTC0", "myhost"), "myhost.host_cxt/RobotRTC0.rtc");
  EXPECT_EQ(quillon::robotNamingPath("other.host_cxt/RobotRTC1.rtc", "myhost"), "other.host_cxt/RobotRTC1.rtc");
}

TEST(FirstNameServer, TakesTheFirstItemTrimmed) {
  EXPECT_EQ(quillon::firstNameServer("127.0.0.1:2809"), "127.0.0.1:2809");
  EXPECT_EQ(quillon::firstNameServer(" a:1 , b:2"), "a:1");
  EXPECT_EQ(quillon::firstNameServer(""), "localhost");
  // A blank first item means the default; the search does not move on to b:2.
  EXPECT_EQ(quillon::firstNameServer("  ,b:2"), "localhost");
}

TEST(ControllerOptions, OwnOptionsTakenOthersLeftToTheManager) {
  quillon::ControllerOptions o = quillon::parseControllerOptions(
      {"prog", "-o", "exec_cxt.periodic.rate:10", "--robot", "RobotRTC0", "--wait", "5", "--seconds", "2.5",
       "-f", "rtc.conf"});
  EXPECT_TRUE(o.error.empty()) << o.error;
  EXPECT_EQ(o.robot, "RobotRTC0");
  EXPECT_DOUBLE_EQ(o.waitSeconds, 5);
  EXPECT_DOUBLE_EQ(o.runSeconds, 2.5);
  EXPECT_FALSE(o.help);
  // What is left keeps its order, with the program name first and each foreign option still
  // followed by its value.
  EXPECT_EQ(o.managerArguments,
            (std::vector<std::string>{"prog", "-o", "exec_cxt.periodic.rate:10", "-f", "rtc.conf"}));

  quillon::ControllerOptions defaults = quillon::parseControllerOptions({"prog"});
  EXPECT_TRUE(defaults.robot.empty());
  EXPECT_DOUBLE_EQ(defaults.waitSeconds, 30);
  EXPECT_DOUBLE_EQ(defaults.runSeconds, 0);
  EXPECT_TRUE(quillon::parseControllerOptions({"prog", "-h"}).help);
}

// Covers a missing value, an empty one, a negative wait, trailing text after a number, and nan,
// which a plain number parser would accept.
TEST(ControllerOptions, BadValuesAreRefused) {
  const std::vector<std::vector<std::string>> lines = {
      {"prog", "--robot"},         {"prog", "--robot", ""},       {"prog", "--wait", "soon"},
      {"prog", "--wait", "-1"},    {"prog", "--seconds", "1s"},   {"prog", "--seconds", "nan"},
      {"prog", "--seconds", ""},
  };
  for (const auto& line : lines)
    EXPECT_FALSE(quillon::parseControllerOptions(line).error.empty()) << line.back();
}

}  // namespace
