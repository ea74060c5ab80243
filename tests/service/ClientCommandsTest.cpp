// The quillon client's command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ComponentKinds.h"
#include "tools/CallTimeout.h"
#include "tools/ClientCommands.h"

namespace {

using quillon::parseClientArguments;

// The parser is called directly with the argument words and a host name, as the other parsing
// tests here do. The list holds the command alone, so each other field checked shows its default.
// The host name goes into the default path: "lab-pc" gives "lab-pc.host_cxt/DEDIRED0.rtc".
TEST(ClientCommands, DefaultsFindDediredOnTheLocalNamingService) {
  quillon::ParseOutcome parsed = parseClientArguments({"time"}, "lab-pc");
  // ASSERT ends the test here when the parse fails, so the fields of a refused command are not
  // compared, and the parser's own message is printed.
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_EQ(parsed.command.nameServer, "localhost:2809");
  EXPECT_EQ(parsed.command.path, "lab-pc.host_cxt/DEDIRED0.rtc");
  EXPECT_EQ(parsed.command.name, "time");
  EXPECT_TRUE(parsed.command.arguments.empty());
  // These seconds, like 2.5 and 0.5 below, have exact binary values, so they can be compared with
  // EXPECT_EQ without a tolerance.
  EXPECT_EQ(parsed.command.waitSeconds, 0.0);
  EXPECT_EQ(parsed.command.timeouts.call, 5.0);
  EXPECT_EQ(parsed.command.timeouts.answer, 30.0);
}

TEST(ClientCommands, OptionsOverrideTheNamingServiceAndPath) {
  quillon::ParseOutcome parsed = parseClientArguments(
      {"-n", "127.0.0.1:4321", "--path", "x.host_cxt/DEDIRED0.rtc", "-w", "2.5", "spawn", "camera",
       "Cam", "a=b"},
      "lab-pc");
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_EQ(parsed.command.nameServer, "127.0.0.1:4321");
  EXPECT_EQ(parsed.command.path, "x.host_cxt/DEDIRED0.rtc");
  EXPECT_EQ(parsed.command.waitSeconds, 2.5);
  EXPECT_EQ(parsed.command.name, "spawn");
  // The command word itself is not among the arguments, and the words after it keep their order.
  EXPECT_EQ(parsed.command.arguments, (std::vector<std::string>{"camera", "Cam", "a=b"}));

  // This parse and the next one swap the spellings, so both time-outs are read in their short and
  // their long form.
  parsed = parseClientArguments({"-t", "0.5", "--answer-timeout", "120", "start"}, "lab-pc");
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_EQ(parsed.command.timeouts.call, 0.5);
  EXPECT_EQ(parsed.command.timeouts.answer, 120.0);
  // Zero must be kept as given and not be taken for "not set", which would bring back the defaults
  // of 5 and 30 seconds.
  parsed = parseClientArguments({"--timeout", "0", "-a", "0", "start"}, "lab-pc");
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_EQ(parsed.command.timeouts.call, 0.0);
  EXPECT_EQ(parsed.command.timeouts.answer, 0.0);
  // Each parse starts afresh: the 2.5 seconds of the first command line do not carry over.
  EXPECT_EQ(parsed.command.waitSeconds, 0.0);
}

TEST(ClientCommands, AcceptsEveryCommandWithItsArguments) {
  // Optional parts appear with and without their words: spawn with two or three arguments, pose
  // with a name alone or with six numbers. Numbers such as "-2" and "-1.5e-1" start with a dash
  // and must still not be read as options. Only acceptance is checked here; the fields are
  // compared in other tests.
  const std::vector<std::vector<std::string>> good = {
      {"load", "scene.json"}, {"start"}, {"pause"}, {"resume"}, {"stop"},
      {"spawn", "robot", "Arm"}, {"spawn", "range", "Scanner", "exec_cxt.periodic.rate=10"},
      {"spawn", "accel", "Accel"}, {"spawn", "gyro", "Gyro"}, {"spawn", "depth", "Cam"},
      {"kill", "CameraRTC0"}, {"killall"}, {"sync", "localhost:2809/a.host_cxt/B0.rtc"},
      {"synced"}, {"unsync", "localhost:2809/a.host_cxt/B0.rtc"}, {"time"}, {"timestep"}, {"pose", "RedBox"},
      {"pose", "RedBox", "1", "-2", "0.5", "0", "-1.5e-1", "3"}, {"ports", "RobotRTC0"},
      {"connect", "A0:out", "B0:in"}, {"connect", "A0:out", "B0:in", "--subscription", "new", "--buffer", "4"},
      {"disconnect", "h.host_cxt/A0.rtc:out", "B0:in"}};
  for (const auto& args : good) {
    quillon::ParseOutcome parsed = parseClientArguments(args, "h");
    EXPECT_TRUE(parsed.ok) << args[0] << ": " << parsed.error;
  }
}

TEST(ClientCommands, RejectsMalformedCommandLines) {
  struct Case { std::vector<std::string> args; const char* error; };
  // A missing value is reported under the spelling given ("-n"), a bad number under the long name:
  // "-w -1" is answered with "--wait". An empty value counts as missing. For pose, the whole word
  // must be a finite number, which rules out "2m", "", "nan", "inf" and the overflowing "1e999".
  const Case cases[] = {
      {{}, "no command given"},
      {{"-n"}, "-n needs a value"},
      {{"--path", ""}, "--path needs a value"},
      {{"--verbose", "time"}, "unknown option --verbose"},
      {{"--wait", "soon", "time"}, "--wait takes a number of seconds from 0, not 'soon'"},
      {{"-w", "-1", "time"}, "--wait takes a number of seconds from 0, not '-1'"},
      {{"--timeout", "soon", "time"}, "--timeout takes a number of seconds from 0, not 'soon'"},
      {{"-a", "-3", "time"}, "--answer-timeout takes a number of seconds from 0, not '-3'"},
      {{"-t", "inf", "time"}, "--timeout takes a number of seconds from 0, not 'inf'"},
      {{"--answer-timeout"}, "--answer-timeout needs a value"},
      {{"launch"}, "unknown command launch"},
      {{"load"}, "wrong number of arguments for load"},
      {{"start", "now"}, "wrong number of arguments for start (nothing)"},
      {{"spawn", "camera"}, "wrong number of arguments for spawn (KIND OBJECT [ARGUMENT])"},
      {{"spawn", "camera", "Cam", "x", "y"}, "wrong number of arguments for spawn"},
      {{"spawn", "lidar", "Cam"}, "unknown component kind lidar"},
      {{"pose"}, "wrong number of arguments for pose"},
      {{"pose", "Box", "1", "2", "3"}, "wrong number of arguments for pose (a name, then none or all six"},
      {{"pose", "Box", "1", "2", "3", "4", "5", "6", "7"}, "wrong number of arguments for pose"},
      {{"pose", "Box", "1", "2", "3", "4", "5", "six"}, "pose needs finite numbers for X Y Z ROLL PITCH YAW, not 'six'"},
      {{"pose", "Box", "1", "2", "3", "nan", "5", "6"}, "pose needs finite numbers for X Y Z ROLL PITCH YAW, not 'nan'"},
      {{"pose", "Box", "1", "2", "inf", "4", "5", "6"}, "pose needs finite numbers for X Y Z ROLL PITCH YAW, not 'inf'"},
      {{"pose", "Box", "1e999", "2", "3", "4", "5", "6"}, "pose needs finite numbers for X Y Z ROLL PITCH YAW, not '1e999'"},
      {{"pose", "Box", "1", "2", "3", "4", "5", ""}, "pose needs finite numbers for X Y Z ROLL PITCH YAW, not ''"},
      {{"pose", "Box", "1", "2m", "3", "4", "5", "6"}, "pose needs finite numbers for X Y Z ROLL PITCH YAW, not '2m'"},
      {{"ports"}, "ports takes one COMPONENT"},
      {{"unsync"}, "wrong number of arguments for unsync (COMPONENT or NAMESERVER/PATH)"},
      {{"connect", "A0:out"}, "connect takes OUT_COMPONENT:PORT IN_COMPONENT:PORT"},
      {{"connect", "A0:out", "B0"}, "not COMPONENT:PORT: B0"},
      {{"connect", "A0:out", "B0:in", "--buffer", "0"}, "--buffer takes a whole number of samples from 1, not '0'"},
      {{"disconnect", "A0:out", "B0:in", "--buffer", "4"}, "unknown option --buffer for disconnect"},
      {{"list", "all"}, "wrong number of arguments for list (nothing)"},
      {{"pose", "Box", "--radians"}, "unknown option --radians for pose"},
  };
  for (const Case& c : cases) {
    quillon::ParseOutcome parsed = parseClientArguments(c.args, "h");
    // No argument is printed as a label here, since the first case has an empty list and args[0]
    // would not exist.
    EXPECT_FALSE(parsed.ok);
    // rfind with position 0 can match only at the start, so it returns 0 exactly when the message
    // begins with the expected text. The rest of the message may differ, which lets a case give
    // just "wrong number of arguments for load".
    EXPECT_EQ(parsed.error.rfind(c.error, 0), 0u) << parsed.error;
  }
}

// The client offers the kinds of the table for which the service has a spawn
// operation, under their words, and names them in its usage and its errors.
TEST(ClientCommands, SpawnKindsAreTheKindsTheServiceSpawns) {
  for (const quillon::ComponentKind& kind : quillon::componentKinds()) {
    // Comparing the two conditions catches both mistakes: a word offered without a spawn
    // operation, and an operation that the client has no word for.
    EXPECT_EQ(kind.clientWord != nullptr, quillon::spawnOperation(kind.typeName) != nullptr) << kind.typeName;
    // A kind without a client word has a null pointer here, from which no argument string may be
    // built.
    if (kind.clientWord != nullptr) {
      EXPECT_TRUE(parseClientArguments({"spawn", kind.clientWord, "X"}, "h").ok) << kind.clientWord;
    }
  }
  // The whole message is compared, so a change to the words offered, or to their order, has to be
  // made here and in the usage text below.
  EXPECT_EQ(parseClientArguments({"spawn", "object", "Box"}, "h").error,
            "unknown component kind object (robot, range, camera, accel, gyro or depth)");
  // The text searched for runs on into the list entry, which fixes the line break, the indentation
  // and that nothing stands between the two commands.
  EXPECT_NE(quillon::clientUsage().find("  spawn KIND OBJECT [ARGUMENT]  create a component for a scene object and print its\n"
                                        "                                instance name; KIND: robot range camera accel gyro depth\n"
                                        "  list (or ls) "),
            std::string::npos)
      << quillon::clientUsage();
}

// Help wins over other errors in the line: "bogus" is no command and "spawn -h" lacks its
// arguments, yet both set the help flag.
TEST(ClientCommands, HelpAnywhereIsNotAnError) {
  const std::vector<std::vector<std::string>> asks = {
      {"--help"}, {"-h"}, {"start", "--help"}, {"-n", "127.0.0.1:1", "spawn", "-h"}, {"bogus", "--help"}};
  for (const auto& args : asks) EXPECT_TRUE(parseClientArguments(args, "h").help) << args[0];
  EXPECT_FALSE(parseClientArguments({"start"}, "h").help);
  EXPECT_NE(quillon::clientUsage().find("spawn KIND OBJECT"), std::string::npos);
  EXPECT_NE(quillon::clientUsage().find("  pose NAME [X Y Z ROLL PITCH YAW] [--degrees]\n"), std::string::npos);
  EXPECT_NE(quillon::clientUsage().find("Exit status: 0 done; 1 a failure, named in the message"),
            std::string::npos);
  EXPECT_NE(quillon::clientUsage().find(
                "  connect OUT_COMPONENT:PORT IN_COMPONENT:PORT [--subscription flush|new|periodic]\n"),
            std::string::npos);
}

// sync takes what the other tools take, completed to the service's
// NAMESERVER/PATH with the client's naming service; pose takes its unit.
TEST(ClientCommands, SyncNamesAndPoseUnits) {
  // A bare instance name gets the host's context and ".rtc", a name already ending in ".rtc" only
  // the naming service. A leading slash is dropped: "/far:2810/..." then names its own service,
  // while "/h.host_cxt/..." gets "ns:1". "lab/Seq0.rtc" is sent as it stands.
  const struct {
    const char* given;
    const char* sent;
  } syncs[] = {
      {"ArmController0", "ns:1/h.host_cxt/ArmController0.rtc"},
      {"Seq0.rtc", "ns:1/Seq0.rtc"},
      {"h.host_cxt/ArmController0.rtc", "ns:1/h.host_cxt/ArmController0.rtc"},
      {"/far:2810/h.host_cxt/ArmController0.rtc", "far:2810/h.host_cxt/ArmController0.rtc"},
      {"/h.host_cxt/ArmController0.rtc", "ns:1/h.host_cxt/ArmController0.rtc"},
      {"127.0.0.1:2809/h.host_cxt/ArmController0.rtc", "127.0.0.1:2809/h.host_cxt/ArmController0.rtc"},
      {"lab/Seq0.rtc", "lab/Seq0.rtc"},
  };
  for (const auto& c : syncs) {
    quillon::ParseOutcome parsed = parseClientArguments({"-n", "ns:1", "sync", c.given}, "h");
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(std::vector<std::string>{c.sent}, parsed.command.arguments) << c.given;
  }
  // The unit option may follow negative numbers: "-90" stays an argument, "-d" does not.
  quillon::ParseOutcome parsed = parseClientArguments({"pose", "Box", "1", "-2", "0", "0", "0", "-90", "-d"}, "h");
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_TRUE(parsed.command.degrees);
  // The numbers are still the words as typed; the parser records the unit and converts nothing.
  EXPECT_EQ((std::vector<std::string>{"Box", "1", "-2", "0", "0", "0", "-90"}), parsed.command.arguments);
  parsed = parseClientArguments({"pose", "--degrees", "Box"}, "h");
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_TRUE(parsed.command.degrees);
  EXPECT_FALSE(parseClientArguments({"pose", "Box"}, "h").command.degrees);
  // The short word is replaced while parsing, so code that uses the command sees only "list".
  EXPECT_EQ("list", parseClientArguments({"ls"}, "h").command.name);

  RTC::Pose3D pose;
  pose.position.x = 1.5;
  // Negative zero would normally print as "-0"; the text must show a plain 0, in both units.
  pose.position.y = -0.0;
  pose.position.z = 0.92;
  pose.orientation.r = 0;
  pose.orientation.p = -0.0;
  pose.orientation.y = 3.14159265358979323846 / 2;
  // Half pi is shortened to 1.5708 in radians and comes out as 90 in degrees. Only the angles
  // change with the flag; the position stays in metres.
  EXPECT_EQ("position (1.5, 0, 0.92) m, roll-pitch-yaw (0, 0, 1.5708) rad", quillon::poseText(pose, false));
  EXPECT_EQ("position (1.5, 0, 0.92) m, roll-pitch-yaw (0, 0, 90) deg", quillon::poseText(pose, true));
}

// A port tool's arguments are read once, with the client's command line.
TEST(ClientCommands, PortToolsCarryTheirParsedArguments) {
  quillon::ParseOutcome parsed =
      parseClientArguments({"-n", "ns:1", "connect", "A0:out", "far.host_cxt/B0.rtc:in", "--buffer", "2"}, "h");
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_TRUE(quillon::isPortCommand(parsed.command.name));
  EXPECT_EQ("connect", parsed.command.port.name);
  // The size is asserted because the next lines index the endpoints. "A0" is completed with the
  // client's host "h", while the second endpoint keeps the context it names.
  ASSERT_EQ(2u, parsed.command.port.endpoints.size());
  EXPECT_EQ("h.host_cxt/A0.rtc", parsed.command.port.endpoints[0].path);
  EXPECT_EQ("far.host_cxt/B0.rtc", parsed.command.port.endpoints[1].path);
  EXPECT_EQ(2, parsed.command.port.subscription.bufferLength);
  EXPECT_FALSE(quillon::isPortCommand(parseClientArguments({"time"}, "h").command.name));
}

// omniORB takes whole milliseconds in 32 bits, and 0 as no time-out at all.
TEST(ClientCommands, TimeOutsBecomeMillisecondsThatStillBound) {
  // Fractions round up: 1.2341 s is 1234.1 ms and becomes 1235. Rounding to the nearest would turn
  // 0.0001 s into 0, and so remove the limit. Values too large for 32 bits stop at 4294967295 and
  // do not wrap round.
  const struct {
    double seconds;
    unsigned long milliseconds;
  } cases[] = {{0.0, 0}, {0.0001, 1}, {0.5, 500}, {5.0, 5000}, {1.2341, 1235}, {4294967.295, 4294967295UL},
               {1e12, 4294967295UL}};
  for (const auto& c : cases) EXPECT_EQ(quillon::timeoutMilliseconds(c.seconds), c.milliseconds) << c.seconds;
  EXPECT_EQ(quillon::secondsText(5.0), "5 s");
  EXPECT_EQ(quillon::secondsText(0.25), "0.25 s");
}

// The host may run in another folder: a scene is named from the client's.
TEST(ClientCommands, ARelativeScenePathStartsInTheClientsFolder) {
  // The paths are joined as text: ".." stays in the result, and a folder ending in a slash does
  // not get a second one. An absolute path is left alone, an empty folder adds nothing, and an
  // empty path stays empty and does not become the folder.
  const struct {
    const char* path;
    const char* directory;
    const char* absolute;
  } cases[] = {
      {"scene.json", "/home/lab", "/home/lab/scene.json"},
      {"../scenes/arm.json", "/home/lab/", "/home/lab/../scenes/arm.json"},
      {"/srv/arm.json", "/home/lab", "/srv/arm.json"},
      {"scene.json", "", "scene.json"},
      {"", "/home/lab", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(quillon::absolutePath(c.path, c.directory), c.absolute) << c.path;
}

TEST(ClientCommands, NamesEveryResult) {
  EXPECT_EQ(quillon::returnValueName(qlv::RETVAL_OK), "RETVAL_OK");
  EXPECT_EQ(quillon::returnValueName(qlv::RETVAL_INVALID_PRECONDITION), "RETVAL_INVALID_PRECONDITION");
  EXPECT_EQ(quillon::returnValueName(qlv::RETVAL_OBJECT_NOT_FOUND), "RETVAL_OBJECT_NOT_FOUND");
  EXPECT_EQ(quillon::returnValueName(qlv::RETVAL_NOT_IMPLEMENTED), "RETVAL_NOT_IMPLEMENTED");
  EXPECT_EQ(quillon::returnValueName(qlv::RETVAL_UNKNOWN_ERROR), "RETVAL_UNKNOWN_ERROR");
  // The cast makes a value that has no name, which must come out as its number.
  EXPECT_EQ(quillon::returnValueName(static_cast<qlv::RETURN_VALUE>(9)), "RETURN_VALUE(9)");
}

}  // namespace
