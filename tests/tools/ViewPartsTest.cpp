// The viewer's command line, its reading of the simulation's state, the
// messages the page parses, and the host check of its server.
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>
#include <string>
#include <vector>

#include "tools/view/SimulationState.h"
#include "tools/view/SimulatorControl.h"
#include "tools/view/StreamEvents.h"
#include "tools/view/ViewOptions.h"
#include "tools/view/HostCheck.h"

namespace {

using nlohmann::json;

TEST(ViewOptions, DefaultsAndEachOption) {
  // The second argument stands for this machine's host name. A fixed "pc" makes the expected paths
  // the same wherever the test runs: it comes back as the pc.host_cxt part of simulatorPath.
  quillon::ViewParse p = quillon::parseViewArguments({}, "pc");
  ASSERT_TRUE(p.ok);
  EXPECT_EQ("localhost:2809", p.options.nameServer);
  EXPECT_EQ("pc.host_cxt/DEDIRED0.rtc", p.options.simulatorPath);
  EXPECT_EQ("127.0.0.1", p.options.address);
  EXPECT_EQ(8090, p.options.port);
  EXPECT_EQ(3.0, p.options.timeoutSeconds);
  EXPECT_TRUE(p.options.components.empty());

  // Port 0 is a valid value here, and --allow-host adds to a list each time it appears, in the
  // order given. Arguments that belong to no option are taken as components.
  p = quillon::parseViewArguments({"-n", "ns:3000", "--port", "0", "--bind", "0.0.0.0", "--allow-host", "lab",
                                   "--allow-host", "pc.lan", "--timeout", "0.5", "--rate", "5", "--path", "other/DEDIRED0.rtc", "--cloud-colours", "rgb",
                                   "CameraRTC0", "far.host_cxt/RangeRTC1.rtc"},
                                  "pc");
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ("ns:3000", p.options.nameServer);
  EXPECT_EQ(0, p.options.port);
  EXPECT_EQ("0.0.0.0", p.options.address);
  EXPECT_EQ((std::vector<std::string>{"lab", "pc.lan"}), p.options.allowHosts);
  EXPECT_EQ(0.5, p.options.timeoutSeconds);
  EXPECT_EQ(5.0, p.options.rate);
  EXPECT_EQ("other/DEDIRED0.rtc", p.options.simulatorPath);
  EXPECT_EQ(quillon::ColourOrder::RedGreenBlue, p.options.cloudColours);
  // A bare name is filled out on both sides, so CameraRTC0 becomes pc.host_cxt/CameraRTC0.rtc,
  // while a name that already has its context and .rtc stays as written, even for another host.
  EXPECT_EQ(std::vector<std::string>({"pc.host_cxt/CameraRTC0.rtc", "far.host_cxt/RangeRTC1.rtc"}),
            p.options.components);

  // Help is noticed after a component name too, so its place on the command line does not matter.
  EXPECT_TRUE(quillon::parseViewArguments({"CameraRTC0", "--help"}, "pc").help);

  // rtshell's path names the naming service to follow; a name ending in .rtc is a path.
  p = quillon::parseViewArguments({"/lab:2810/pc.host_cxt/CameraRTC0.rtc", "Seq0.rtc"}, "pc");
  ASSERT_TRUE(p.ok) << p.error;
  // The leading /lab:2810/ is cut off the component's path and takes the place of the default
  // localhost:2809.
  EXPECT_EQ("lab:2810", p.options.nameServer);
  // Seq0.rtc stays without pc.host_cxt/ in front, unlike the bare CameraRTC0 above, because of its
  // .rtc ending.
  EXPECT_EQ(std::vector<std::string>({"pc.host_cxt/CameraRTC0.rtc", "Seq0.rtc"}), p.options.components);
}

TEST(ViewOptions, RefusesBadValuesInPlainWords) {
  const struct {
    std::vector<std::string> args;
    // Only the beginning of the message is given, so a row may stop before the part that quotes
    // the value.
    const char* error;
  } cases[] = {
      {{"--port", "65536"}, "--port takes a port number from 0 to 65535, not '65536'"},
      {{"--port", "80.5"}, "--port takes a port number"},
      {{"--port", "-1"}, "--port takes a port number"},
      {{"--timeout", "0"}, "--timeout takes seconds above 0"},
      {{"--timeout", "nan"}, "--timeout takes seconds above 0"},
      {{"--rate", "2x"}, "--rate takes samples per second above 0"},
      {{"--cloud-colours", "grb"}, "--cloud-colours takes bgr or rgb, not 'grb'"},
      {{"--bind", ""}, "--bind needs a value"},
      {{"--port"}, "--port needs a value"},
      {{"--colour", "x"}, "unknown option --colour"},
      // An unknown option is unknown, also when it is last.
      {{"--bogus"}, "unknown option --bogus"},
      {{"-n", "a:1", "/b:2/pc.host_cxt/CameraRTC0.rtc"},
       "/b:2/pc.host_cxt/CameraRTC0.rtc is on the naming service b:2, not on a:1: quillon-view follows one naming "
       "service"},
  };
  for (const auto& c : cases) {
    const quillon::ViewParse p = quillon::parseViewArguments(c.args, "pc");
    EXPECT_FALSE(p.ok) << c.error;
    // find() gives 0 only when the message starts with the expected words. Words further on, or an
    // empty message, give another value and fail.
    EXPECT_EQ(0u, p.error.find(c.error)) << p.error;
  }
}

TEST(SimulationState, FollowsTheTimeAsTheServiceTellsIt) {
  // (simulated seconds, wall-clock seconds) -> the state shown.
  const struct {
    // Both times are plain numbers passed in, so the test needs no sleeping and gives the same
    // result on a slow machine.
    double time;
    double now;
    quillon::SimulationState state;
  } readings[] = {
      {0.0, 0.0, quillon::SimulationState::Stopped},
      {0.0, 5.0, quillon::SimulationState::Stopped},
      {0.05, 5.1, quillon::SimulationState::Running},
      {0.05, 5.3, quillon::SimulationState::Running},  // standing for less than half a second
      {0.05, 5.7, quillon::SimulationState::Paused},
      {0.05, 9.0, quillon::SimulationState::Paused},
      {0.10, 9.1, quillon::SimulationState::Running},
      {0.0, 9.2, quillon::SimulationState::Stopped},
  };
  // The time must stand still for 0.5 s before the state turns to Paused. The time 0.05 is first
  // seen at 5.1: at 5.3 it has stood for 0.2 s and is still Running, at 5.7 for 0.6 s and is
  // Paused. A time of 0 is Stopped however long it stands.
  quillon::SimulationStateTracker tracker(0.5);
  EXPECT_EQ(quillon::SimulationState::Unknown, tracker.state());
  for (const auto& r : readings) {
    EXPECT_EQ(r.state, tracker.reading(r.time, r.now)) << r.time << " at " << r.now;
  }
  EXPECT_EQ(quillon::SimulationState::Unknown, tracker.lost());
  // Back after a loss in the middle of a run: running until it stands still.
  EXPECT_EQ(quillon::SimulationState::Running, tracker.reading(3.0, 10.0));
  // The limit itself counts as paused: 10.5 - 10.0 is exactly 0.5, with no rounding in these
  // numbers.
  EXPECT_EQ(quillon::SimulationState::Paused, tracker.reading(3.0, 10.5));
  EXPECT_STREQ("paused", quillon::stateName(quillon::SimulationState::Paused));
}

TEST(StreamEvents, KindsAndTheListThePageReads) {
  EXPECT_EQ(quillon::StreamKind::Image, quillon::streamKind("IDL:RTC/CameraImage:1.0"));
  EXPECT_EQ(quillon::StreamKind::Cloud, quillon::streamKind("IDL:RTC/PointCloud:1.0"));
  EXPECT_EQ(quillon::StreamKind::Scan, quillon::streamKind("IDL:RTC/RangeData:1.0"));
  for (const char* series : {"IDL:RTC/TimedDoubleSeq:1.0", "IDL:RTC/TimedPose3D:1.0",
                             "IDL:RTC/TimedAcceleration3D:1.0", "IDL:RTC/TimedAngularVelocity3D:1.0"})
    EXPECT_EQ(quillon::StreamKind::Series, quillon::streamKind(series)) << series;
  // A data type the page has no view for gives None rather than an error.
  EXPECT_EQ(quillon::StreamKind::None, quillon::streamKind("IDL:RTC/TimedString:1.0"));

  quillon::StreamInfo gyro;
  gyro.id = "GyroRTC0.gyro";
  gyro.component = std::string("pc.host_cxt/Gyro\xff.rtc");  // not UTF-8: still a valid message
  gyro.port = "gyro";
  gyro.dataType = "IDL:RTC/TimedAngularVelocity3D:1.0";
  gyro.kind = quillon::StreamKind::Series;
  // json::parse throws on text that is not valid UTF-8, so getting past this line shows that the
  // 0xff byte of the component's name did not go out as it stood.
  const json list = json::parse(quillon::streamsJson({gyro}));
  ASSERT_EQ(1u, list["streams"].size());
  const json& s = list["streams"][0];
  EXPECT_EQ("GyroRTC0.gyro", s["id"]);
  EXPECT_EQ("series", s["kind"]);
  EXPECT_EQ("gyro", s["port"]);
  // gyro.labels was left empty, so these names come from the data type.
  EXPECT_EQ(json::array({"avx", "avy", "avz"}), s["labels"]);
  EXPECT_EQ("rad/s", s["units"]);

  // A robot's joints name its lines, in their list's order.
  quillon::StreamInfo joints = gyro;
  joints.port = "currentForce";
  joints.dataType = "IDL:RTC/TimedDoubleSeq:1.0";
  // The list is split at commas and only the first word of an entry is kept, so "Arm_joint2 extra"
  // gives Arm_joint2. The empty entry between two commas stays as "", which keeps Arm_joint3 at
  // the fourth place, in line with the fourth value. The comma at the end adds no entry.
  joints.labels = quillon::jointListNames("Arm_joint1, Arm_joint2 extra,,Arm_joint3,");
  const json robot = json::parse(quillon::streamsJson({joints}))["streams"][0];
  EXPECT_EQ(json::array({"Arm_joint1", "Arm_joint2", "", "Arm_joint3"}), robot["labels"]);
  EXPECT_EQ("N·m (N for a prismatic joint)", robot["units"]);
  EXPECT_TRUE(quillon::jointListNames("").empty());
  // A TimedDoubleSeq does not tell its units by its type. The port name decides: currentForce has
  // units above, out has none.
  EXPECT_EQ("", quillon::seriesUnits("IDL:RTC/TimedDoubleSeq:1.0", "out"));
}

TEST(StreamEvents, FramesAndRowsCarryTheirTimeAndData) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The time comes first, then the values. JSON has no NaN, so it is written as null, and the
  // values after it keep their places.
  EXPECT_EQ("[1.5,2.0,null,-3.0]", quillon::seriesRowJson(1.5, {2.0, nan, -3.0}));

  RTC::RangeData scan;
  scan.tm.sec = 2;
  scan.tm.nsec = 500000000;
  scan.config.minAngle = -1.0;
  scan.config.angularRes = 0.5;
  scan.config.maxRange = 4.0;
  scan.ranges.length(3);
  scan.ranges[0] = 1.0;
  scan.ranges[1] = 0.0;
  scan.ranges[2] = 2.0;
  const json s = json::parse(quillon::scanJson("RangeRTC0.range", scan));
  // Seconds and nanoseconds are joined into one number: 2 + 500000000 / 1e9 = 2.5.
  EXPECT_EQ(2.5, s["t"]);
  EXPECT_EQ(4.0, s["maxRange"]);
  // The three rays lie at -1.0, -0.5 and 0.0. The middle one has range 0.0 and is left out of both
  // arrays, so they stay the same length. The angle of a later ray still comes from its index in
  // the scan: -1.0 + 2 * 0.5 = 0.0.
  EXPECT_EQ(json::array({-1.0, 0.0}), s["angles"]);
  EXPECT_EQ(json::array({1.0, 2.0}), s["ranges"]);

  RTC::CameraImage image;
  image.width = 1;
  image.height = 1;
  image.bpp = 24;
  // The string member takes over the memory it is given and frees it later, so it gets a copy of
  // its own from string_dup.
  image.format = CORBA::string_dup("bitmap");
  // One pixel of 24 bits is 3 bytes. Their values are not set, since no check below looks at the
  // colour.
  image.pixels.length(3);
  std::string scratch, error;
  const json i = json::parse(quillon::imageJson("CameraRTC0.image", image, scratch, error));
  EXPECT_EQ("image/png", i["mime"]);
  // The call leaves the encoded picture in scratch, and the message must carry exactly those bytes
  // as base64.
  EXPECT_EQ(quillon::base64(scratch), i["data"]);
  EXPECT_EQ(0u, i["data"].get<std::string>().find("iVBORw0KGgo")) << "a PNG's signature";
  image.bpp = 16;
  // A depth that cannot be encoded gives an empty message, and the reason is put in error.
  EXPECT_EQ("", quillon::imageJson("CameraRTC0.image", image, scratch, error));
  EXPECT_NE(std::string::npos, error.find("16 bits per pixel"));

  const json sim = json::parse(quillon::simulationJson(1.25, quillon::SimulationState::Running, true, ""));
  EXPECT_EQ(1.25, sim["time"]);
  EXPECT_EQ("running", sim["state"]);
  EXPECT_EQ(true, sim["reachable"]);
  // An unreachable simulator tells no time, not the last one read nor 0.
  const json lost = json::parse(quillon::simulationJson(0.0, quillon::SimulationState::Unknown, false, "gone"));
  EXPECT_TRUE(lost["time"].is_null());
  EXPECT_EQ("gone", lost["message"]);
}

TEST(SimulatorControl, ACommandThatChangesNothingSaysWhatIsSo) {
  using S = quillon::SimulationState;
  // Empty words mean that the command would change something and has to be sent. In the Unknown
  // state nothing can be said to be so already, so pause gives empty words there too.
  const struct {
    const char* command;
    S state;
    const char* words;
  } cases[] = {{"start", S::Running, "the simulation is already running"},
               {"pause", S::Paused, "the simulation is already paused"},
               {"stop", S::Stopped, "the simulation is already stopped"},
               {"start", S::Paused, ""}, {"start", S::Stopped, ""}, {"pause", S::Running, ""},
               {"stop", S::Running, ""}, {"stop", S::Paused, ""}, {"pause", S::Unknown, ""}};
  for (const auto& c : cases) EXPECT_EQ(c.words, quillon::alreadySo(c.command, c.state)) << c.command;
}

TEST(HostCheck, AnswersOnlyToNamesOfThisMachineWhateverTheBind) {
  // Served on every address: the loopback names, this machine's, and one added.
  const std::vector<std::string> allowed = quillon::allowedHostNames("0.0.0.0", false, {"Viewer.Lab"});
  const struct {
    const char* host;
    bool ok;
  } cases[] = {{"127.0.0.1:8090", true}, {"localhost:8090", true}, {"LOCALHOST", true}, {"[::1]:8090", true},
               {"127.0.0.2:8090", true}, {"127.255.0.9", true}, {"[::ffff:127.0.0.3]:8090", true},
               {"viewer.lab:8090", true}, {"127.0.0.1:8091", false}, {"127.0.0.1:", false},
               {"evil.example:8090", false}, {"127.0.0.1.evil.example:8090", false}, {"[::1", false},
               {"[::1]x", false}, {"0.0.0.0:8090", false}, {"", false}};
  for (const auto& c : cases) EXPECT_EQ(c.ok, quillon::allowedHost(c.host, 8090, allowed)) << c.host;
  char name[256] = {0};
  // The buffer is zeroed and its last byte held back, because gethostname need not end a name that
  // it had to cut short.
  ASSERT_EQ(0, gethostname(name, sizeof name - 1));
  EXPECT_TRUE(quillon::allowedHost(std::string(name) + ":8090", 8090, allowed)) << name;

  // Bound to one address: that one too, but not this machine's other names.
  const std::vector<std::string> one = quillon::allowedHostNames("192.0.2.7", false, {});
  EXPECT_TRUE(quillon::allowedHost("192.0.2.7:8090", 8090, one));
  EXPECT_FALSE(quillon::allowedHost("viewer.lab:8090", 8090, one));
  // On loopback: the loopback names only.
  const std::vector<std::string> local = quillon::allowedHostNames("127.0.0.2", true, {});
  // The bind address is added after the three fixed loopback names, and the order is part of what
  // is compared.
  EXPECT_EQ((std::vector<std::string>{"localhost", "127.0.0.1", "::1", "127.0.0.2"}), local);
  EXPECT_FALSE(quillon::allowedHost(std::string(name) + ":8090", 8090, local));
}

// The function judges written addresses, with or without brackets, and IPv4 addresses mapped into
// IPv6 by their IPv4 part. It looks up no names, so "localhost" is false here although
// allowedHostNames lists it.
TEST(HostCheck, LoopbackIsAllOf127And1) {
  for (const char* a : {"127.0.0.1", "127.0.0.2", "127.1.2.3", "::1", "[::1]", "::ffff:127.0.0.9"})
    EXPECT_TRUE(quillon::loopbackLiteral(a)) << a;
  for (const char* a : {"0.0.0.0", "::", "128.0.0.1", "10.0.0.1", "::ffff:10.0.0.1", "localhost", ""})
    EXPECT_FALSE(quillon::loopbackLiteral(a)) << a;
}

TEST(HostCheck, TheLineSaysWhoCanReachThePage) {
  // The IPv6 address is given without brackets but shown as [::1], the form a browser's address
  // needs.
  EXPECT_EQ("quillon-view: serving beyond this machine: whoever reaches any address of this machine on port 8090 "
            "sees the page and can start, pause and stop the simulation; it answers to localhost, 127.0.0.1, "
            "[::1], pc (--allow-host adds a name)",
            quillon::reachLine("0.0.0.0", 8090, {"localhost", "127.0.0.1", "::1", "pc"}));
}

}  // namespace
