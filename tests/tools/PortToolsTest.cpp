// quillon's port tools between processes: the example controller in its own
// process wired to the arm's RobotRTC in the headless host with `connect`,
// the connections as `ports` lists them on both sides, the arm driven
// through them, `disconnect`; and what they refuse, leaving nothing behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/ArmSimulation.h"

namespace {

// The buffer starts zeroed and its last byte is kept out of the call, so the name is terminated
// even when it is cut short. If the call fails, the result is empty.
std::string localHostname() {
  char name[256] = {0};
  gethostname(name, sizeof(name) - 1);
  return name;
}

class PortToolsTest : public ::testing::Test {
 protected:
  // Without --wait: a component that is not there is not looked for again.
  qtest::ProcessResult quillonOnce(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {qtest::binDir() + "/quillon", "-n", sim_.nameServer()};
    // The caller's arguments follow the fixture's own -n. A case that brings another -n therefore
    // has it second, and its expected message shows that the later one counts.
    argv.insert(argv.end(), args.begin(), args.end());
    return qtest::runProcess(argv, "", 40);
  }
  // The naming path a component gets here when it registers under its host's context, for example
  // "pc.host_cxt/RobotRTC0.rtc" on a host called pc.
  std::string path(const std::string& instance) { return localHostname() + ".host_cxt/" + instance + ".rtc"; }

  // Googletest builds a new fixture for each test, so no test sees the components or connections
  // of another.
  ttest::ArmSimulation sim_;
};

// The connector id in "Connected A to B (..., connector ID)."
std::string connectorId(const std::string& said) {
  std::smatch m;
  // The pattern is tied to the end of the output and takes what stands between "connector " and
  // the closing parenthesis: "(flush, connector ab12).\n" gives "ab12". Output of another shape
  // gives an empty string, so callers have to check for that where it matters.
  return std::regex_search(said, m, std::regex(R"(connector ([^)]+)\)\.\n$)")) ? m[1].str() : "";
}

// How many lines with positions the controller printed, and the largest
// joint position among them.
struct Motion {
  double largest = 0;
  int lines = 0;
};

Motion motion(const std::string& out) {
  Motion m;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    double p[3];
    // The starred conversions are read but not counted, so a complete line yields exactly 3. Other
    // output, or a line cut off before its third number, yields less and is skipped.
    if (std::sscanf(line.c_str(), "ArmController0: execution %*d t=%*f position [%lf %lf %lf]", &p[0], &p[1],
                    &p[2]) != 3)
      continue;
    ++m.lines;
    // Takes the magnitude, so a joint that swings to -0.3 counts as 0.3.
    for (double v : p) m.largest = std::max(m.largest, std::fabs(v));
  }
  return m;
}

TEST_F(PortToolsTest, ConnectsTheControllerToTheRobotListsAndDisconnects) {
  ASSERT_EQ(0, sim_.quillon({"spawn", "robot", "Arm"}).exitCode);
  // Asked before the controller runs, connect looks for it until it registers.
  qtest::BackgroundProcess connectTargets(
      {qtest::binDir() + "/quillon", "-n", sim_.nameServer(), "--wait", "30", "connect",
       "ArmController0:targetPosition", "RobotRTC0:targetPosition"});
  // Started second on purpose, so that connect has to wait for it. With printEvery at 1 the
  // controller is expected to print a position line per execution, which the check for at least 40
  // lines further down relies on.
  qtest::BackgroundProcess controller({qtest::binDir() + "/arm_controller", "-o", "exec_cxt.periodic.rate:10", "-o",
                                       "Example.ArmController.conf.default.printEvery:1"},
                                      {"RTC_MANAGER_CONFIG=" + sim_.conf()});
  // The 40 allowed here exceed the 30 given to --wait, so a connect that finds nothing gives up by
  // itself and its message reaches the failure text.
  ASSERT_EQ(0, connectTargets.wait(40)) << connectTargets.out() << connectTargets.err() << controller.err();
  // The id is made at run time, so it is taken from the output and then expected again in the
  // listings of both components.
  const std::string targets = connectorId(connectTargets.out());
  EXPECT_EQ("Connected ArmController0:targetPosition to RobotRTC0:targetPosition (flush, connector " + targets +
                ").\n",
            connectTargets.out());
  // The comparison above cannot catch a missing id: with "connector )" in the output, the
  // extracted id is empty and the expected text built from it would still match.
  EXPECT_FALSE(targets.empty());

  // rtshell's path names the naming service; -p adds a connector property.
  const std::string rtshell = "/" + sim_.nameServer() + "/" + path("RobotRTC0") + ":currentPosition";
  const qtest::ProcessResult connected =
      sim_.quillon({"connect", rtshell, "ArmController0:currentPosition", "--subscription", "new", "--buffer", "4",
                    "-p", "dataport.publisher.push_policy=all"});
  ASSERT_EQ(0, connected.exitCode) << connected.err;
  const std::string positions = connectorId(connected.out);
  // The property given with -p is repeated here as push_policy all. The ports listings below show
  // the subscription and the buffer of this connection but not its push policy.
  EXPECT_EQ("Connected " + rtshell + " to ArmController0:currentPosition (new, buffer 4, push_policy all, connector " +
                positions + ").\n",
            connected.out);

  // Both sides keep the connection the other side's port named.
  const qtest::ProcessResult robot = sim_.quillon({"ports", "RobotRTC0"});
  ASSERT_EQ(0, robot.exitCode) << robot.err;
  EXPECT_EQ(0u, robot.out.find(path("RobotRTC0") + "\n")) << robot.out;
  const std::string seq = "IDL:RTC/TimedDoubleSeq:1.0";
  // An input port lists its peer after "from", an output port after "to". Each entry is searched
  // for separately, so the order of the ports is left open.
  const std::vector<std::string> robotLines = {
      "  targetPosition   in       " + seq + "  1 connection\n" +
          "    from ArmController0:targetPosition (flush, connector " + targets + ")\n",
      "  currentPosition  out      " + seq + "  1 connection\n" +
          "    to ArmController0:currentPosition (new, buffer 4, connector " + positions + ")\n",
      "  targetVelocity   in       " + seq + "  no connections\n",
      "  currentForce     out      " + seq + "  no connections\n",
  };
  for (const std::string& line : robotLines) EXPECT_NE(std::string::npos, robot.out.find(line)) << line << robot.out;
  // Matches both "1 connection" and "no connections", but not " connector", because the words part
  // after "connect". Each port line therefore counts once.
  EXPECT_EQ(6, qtest::countOf(robot.out, " connection")) << "six ports and nothing else\n" << robot.out;
  const qtest::ProcessResult own = sim_.quillon({"ports", "ArmController0"});
  ASSERT_EQ(0, own.exitCode) << own.err;
  // The same two ids appear from the other end with the directions swapped. This listing is
  // compared whole, so a third port or connection would show.
  EXPECT_EQ(path("ArmController0") + "\n" +
                "  currentPosition  in       " + seq + "  1 connection\n" +
                "    from RobotRTC0:currentPosition (new, buffer 4, connector " + positions + ")\n" +
                "  targetPosition   out      " + seq + "  1 connection\n" +
                "    to RobotRTC0:targetPosition (flush, connector " + targets + ")\n",
            own.out);

  // Through these two connections alone the controller drives the arm.
  ASSERT_EQ(0, sim_.quillon({"sync", sim_.nameServer() + "/" + path("ArmController0")}).exitCode);
  ASSERT_EQ(0, sim_.quillon({"start"}).exitCode);
  // The space after 40 makes the number end there, so "execution 400" would not satisfy the wait.
  ASSERT_TRUE(controller.waitForOutput("ArmController0: execution 40 ", 60)) << controller.out() << sim_.host().out();
  ASSERT_EQ(0, sim_.quillon({"stop"}).exitCode);
  const Motion moved = motion(controller.out());
  // Executions up to 40 have been printed by now, and stop came after that, so fewer lines would
  // mean that some carried no readable positions.
  EXPECT_GE(moved.lines, 40);
  EXPECT_GT(moved.largest, 0.1) << controller.out();

  const qtest::ProcessResult disconnected =
      sim_.quillon({"disconnect", "ArmController0:targetPosition", "RobotRTC0:targetPosition"});
  EXPECT_EQ(0, disconnected.exitCode) << disconnected.err;
  EXPECT_EQ("Disconnected ArmController0:targetPosition from RobotRTC0:targetPosition.\n", disconnected.out);
  const qtest::ProcessResult after = sim_.quillon({"ports", "RobotRTC0"});
  EXPECT_NE(std::string::npos, after.out.find("  targetPosition   in       " + seq + "  no connections\n"))
      << after.out;
  // This entry contains the connector id, so finding it again shows that it is the same connection
  // and not a new one between the same ports.
  EXPECT_NE(std::string::npos, after.out.find(robotLines[1])) << "the other connection stays\n" << after.out;
  // Disconnecting a pair that is not connected is an error with exit code 1, not a silent success.
  const qtest::ProcessResult again =
      sim_.quillon({"disconnect", "ArmController0:targetPosition", "RobotRTC0:targetPosition"});
  EXPECT_EQ(1, again.exitCode);
  EXPECT_EQ("quillon: ArmController0:targetPosition and RobotRTC0:targetPosition are not connected\n", again.err);

  // The controller is expected to handle SIGTERM and exit with 0; death by the signal itself would
  // not count as a normal exit.
  ASSERT_EQ(0, kill(controller.pid(), SIGTERM));
  EXPECT_EQ(0, controller.wait(30)) << controller.err();
}

// A component bound at the naming root (OpenRTM-aist-Python's shipped
// %n.rtc) is named X.rtc, everywhere: ports prints its peers so.
TEST_F(PortToolsTest, AComponentAtTheNamingRootIsNamedByItsPath) {
  ASSERT_EQ(0, sim_.quillon({"spawn", "robot", "Arm"}).exitCode);
  qtest::BackgroundProcess controller({qtest::binDir() + "/arm_controller", "-o", "exec_cxt.periodic.rate:10", "-o",
                                       "naming.formats:%n.rtc"},
                                      {"RTC_MANAGER_CONFIG=" + sim_.conf()});
  // Connecting has to wait for the registration. The newline in the awaited text ends the name, so
  // a longer one would not pass.
  ASSERT_TRUE(controller.waitForOutput("registered as ArmController0.rtc\n", 30)) << controller.err();
  const qtest::ProcessResult connected =
      sim_.quillon({"connect", "RobotRTC0:currentPosition", "ArmController0.rtc:currentPosition"});
  ASSERT_EQ(0, connected.exitCode) << connected.err;
  const qtest::ProcessResult robot = sim_.quillon({"ports", "RobotRTC0"});
  EXPECT_NE(std::string::npos, robot.out.find("    to ArmController0.rtc:currentPosition (flush, connector "))
      << robot.out;
  // A leading slash marks a path from the naming root, and the listing is the same component seen
  // from its own side.
  const qtest::ProcessResult own = sim_.quillon({"ports", "/ArmController0.rtc"});
  EXPECT_EQ(0, own.exitCode) << own.err;
  EXPECT_NE(std::string::npos, own.out.find("    from RobotRTC0:currentPosition (flush, connector ")) << own.out;
  // A bare instance name is looked up under the host's context. Nothing is bound there in this
  // test, so the same running component is not found by it.
  const qtest::ProcessResult instance = sim_.quillon({"ports", "ArmController0"});
  EXPECT_EQ(1, instance.exitCode);
  EXPECT_EQ("quillon: no component " + path("ArmController0") + " in the naming service at " + sim_.nameServer() +
                "\n",
            instance.err);
  ASSERT_EQ(0, kill(controller.pid(), SIGTERM));
  EXPECT_EQ(0, controller.wait(30)) << controller.err();
}

TEST_F(PortToolsTest, RefusesWhatWouldNotCarryASampleAndLeavesNothingBehind) {
  ASSERT_EQ(0, sim_.quillon({"spawn", "robot", "Arm"}).exitCode);
  ASSERT_EQ(0, sim_.quillon({"spawn", "camera", "ArmCamera"}).exitCode);
  // An output of the robot wired to its own input is accepted, since both carry the same type. It
  // gives the row about a second connection something to collide with, and its two ends are what
  // the final count expects.
  const qtest::ProcessResult loop = sim_.quillon({"connect", "RobotRTC0:currentPosition", "RobotRTC0:targetPosition"});
  ASSERT_EQ(0, loop.exitCode) << loop.err;
  // No naming service is expected on this port, which leads to the row with exit code 3.
  const std::string noNaming = "127.0.0.1:" + std::to_string(qtest::freePort());
  const struct {
    std::vector<std::string> args;
    // In these rows 1 goes with a component, port or pair that does not fit the request, 2 with an
    // argument that is not COMPONENT:PORT, and 3 with a naming service that is not reached.
    int exitCode;
    std::string said;  // the start of what it writes on standard error
  } cases[] = {
      {{"connect", "RobotRTC0:position", "CameraRTC0:image"}, 1,
       "quillon: " + path("RobotRTC0") + " has no port position; its ports: "},
      {{"ports", "NoSuchRTC0"}, 1,
       "quillon: no component " + path("NoSuchRTC0") + " in the naming service at " + sim_.nameServer() + "\n"},
      {{"connect", "CameraRTC0:image", "RobotRTC0:targetPosition"}, 1,
       "quillon: CameraRTC0:image carries IDL:RTC/CameraImage:1.0 but RobotRTC0:targetPosition takes "
       "IDL:RTC/TimedDoubleSeq:1.0\n"},
      {{"connect", "RobotRTC0:targetVelocity", "RobotRTC0:targetPosition"}, 1,
       "quillon: RobotRTC0:targetVelocity is an input port: connect takes an output port, then an input port\n"},
      {{"connect", "RobotRTC0:currentVelocity", "CameraRTC0:image"}, 1,
       "quillon: CameraRTC0:image is an output port where an input port is needed\n"},
      {{"connect", "DEDIRED0:simulatorPort", "RobotRTC0:targetForce"}, 1,
       "quillon: DEDIRED0:simulatorPort is a service port: connect takes an output port, then an input port\n"},
      {{"connect", "RobotRTC0:currentPosition", "RobotRTC0:targetPosition"}, 1,
       "quillon: RobotRTC0:currentPosition and RobotRTC0:targetPosition are connected already (connector " +
           connectorId(loop.out) + "): a second connection would deliver every sample twice\n"},
      {{"disconnect", "CameraRTC0:image", "RobotRTC0:targetPosition"}, 1,
       "quillon: CameraRTC0:image and RobotRTC0:targetPosition are not connected\n"},
      {{"-n", noNaming, "ports", "RobotRTC0"}, 3, "quillon: no naming service at " + noNaming + "\n"},
      {{"connect", "RobotRTC0:currentPosition", "RobotRTC0"}, 2,
       "quillon: not COMPONENT:PORT: RobotRTC0\nTry 'quillon --help' for more.\n"},
      // A name ending in .rtc is a path from the root; the line says how to write the instance.
      {{"ports", "RobotRTC0.rtc"}, 1,
       "quillon: no component RobotRTC0.rtc in the naming service at " + sim_.nameServer() +
           " (a name ending in .rtc is a naming path from the root; for the instance name write RobotRTC0)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    // Run without --wait, so the rows about missing components are refused at once instead of
    // being looked for until a time limit.
    const qtest::ProcessResult result = quillonOnce(c.args);
    EXPECT_EQ(c.exitCode, result.exitCode) << result.err;
    // Finding the text at position 0 makes it a prefix. The first row needs this, because the list
    // of the robot's ports follows the expected part.
    EXPECT_EQ(0u, result.err.find(c.said)) << result.err;
    EXPECT_EQ("", result.out);
  }
  const qtest::ProcessResult robot = sim_.quillon({"ports", "RobotRTC0"});
  // The robot has six ports. The loop takes currentPosition and targetPosition, which leaves four
  // without connections; a refused connect that left something behind on one side would shift
  // these counts.
  EXPECT_EQ(2, qtest::countOf(robot.out, "1 connection\n")) << "the loop's two ends only\n" << robot.out;
  EXPECT_EQ(4, qtest::countOf(robot.out, "no connections\n")) << robot.out;
  const qtest::ProcessResult camera = sim_.quillon({"ports", "CameraRTC0"});
  EXPECT_EQ(path("CameraRTC0") + "\n  image  out      IDL:RTC/CameraImage:1.0  no connections\n", camera.out);
}

// A component that does not answer is named after the call time-out; with
// --wait, a stale binding is looked up again until a new process rebinds it.
TEST_F(PortToolsTest, NamesAComponentThatDoesNotAnswerAndLooksAgainWithinTheWait) {
  const std::vector<std::string> controllerArgs = {qtest::binDir() + "/arm_controller", "-o",
                                                   "exec_cxt.periodic.rate:10"};
  const std::vector<std::string> env = {"RTC_MANAGER_CONFIG=" + sim_.conf()};
  qtest::BackgroundProcess first(controllerArgs, env);
  // The binding has to exist before the process is frozen, or the answer would be that there is no
  // such component.
  ASSERT_TRUE(first.waitForOutput("registered as " + path("ArmController0"), 30)) << first.err();
  // SIGSTOP freezes the process without ending it: its binding stays and the system keeps its
  // sockets open, but no call gets a reply. That separates a silent component from one that is
  // gone.
  ASSERT_EQ(0, kill(first.pid(), SIGSTOP));
  const qtest::ProcessResult silent = quillonOnce({"ports", "ArmController0"});
  EXPECT_EQ(1, silent.exitCode);
  EXPECT_EQ("quillon: " + path("ArmController0") + " did not answer within 5 s\n", silent.err);
  // A stopped process would not act on SIGTERM until it was continued, so the signal the other
  // tests end with is not used here.
  first.kill();

  // Started while no live controller exists, so its first lookups can only meet the stale binding.
  // The pause below gives it time for them before the next controller starts.
  qtest::BackgroundProcess looking({qtest::binDir() + "/quillon", "-n", sim_.nameServer(), "--wait", "40", "ports",
                                    "ArmController0"});
  // The binding of the process that ended stays until the next one replaces it.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // The same arguments and configuration make this process register under the same path, which is
  // what replaces the stale binding.
  qtest::BackgroundProcess second(controllerArgs, env);
  // The 60 allowed here exceed the command's own 40, so its own message is available if it gives
  // up.
  ASSERT_EQ(0, looking.wait(60)) << looking.err() << second.err();
  EXPECT_EQ(0u, looking.out().find(path("ArmController0") + "\n  currentPosition  in       "
                                                              "IDL:RTC/TimedDoubleSeq:1.0  no connections\n"))
      << looking.out();
  ASSERT_EQ(0, kill(second.pid(), SIGTERM));
  EXPECT_EQ(0, second.wait(30)) << second.err();
}

}  // namespace
