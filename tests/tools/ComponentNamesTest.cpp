// How users name components and ports on the tools' command lines, and the
// one option reader the tools share.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/CommandLine.h"
#include "tools/ComponentNames.h"

namespace {

TEST(ComponentNames, InstanceNamesNamingPathsAndRtshellPaths) {
  // A bare name is completed with the given host: CameraRTC0 on pc becomes
  // pc.host_cxt/CameraRTC0.rtc. A leading slash alone does not announce a naming service:
  // /pc.host_cxt/CameraRTC0.rtc starts with a context and stays a path, while
  // /lab/pc.host_cxt/CameraRTC0.rtc yields the server lab, even without a port number.
  const struct {
    const char* text;
    bool ok;
    const char* nameServer;
    const char* path;
  } cases[] = {
      {"CameraRTC0", true, "", "pc.host_cxt/CameraRTC0.rtc"},
      {"far.host_cxt/CameraRTC0.rtc", true, "", "far.host_cxt/CameraRTC0.rtc"},
      // A name ending in .rtc is a path from the root (OpenRTM-aist-Python's %n.rtc).
      {"SequenceInComponent0.rtc", true, "", "SequenceInComponent0.rtc"},
      {"/SequenceInComponent0.rtc", true, "", "SequenceInComponent0.rtc"},
      {"/pc.host_cxt/CameraRTC0.rtc", true, "", "pc.host_cxt/CameraRTC0.rtc"},
      // rtshell: the first part names the naming service.
      {"/localhost:2809/pc.host_cxt/CameraRTC0.rtc", true, "localhost:2809", "pc.host_cxt/CameraRTC0.rtc"},
      {"/lab/pc.host_cxt/CameraRTC0.rtc", true, "lab", "pc.host_cxt/CameraRTC0.rtc"},
      {"/10.0.0.5:2810/Seq0.rtc", true, "10.0.0.5:2810", "Seq0.rtc"},
      {"/localhost:2809/", false, "", ""},
      {"/", false, "", ""},
      {"", false, "", ""},
  };
  for (const auto& c : cases) {
    quillon::ComponentName name;
    EXPECT_EQ(c.ok, quillon::parseComponentName(c.text, "pc", name)) << c.text;
    // After a refusal the contents of name are left unspecified, so nothing more is checked.
    if (!c.ok) continue;
    // The text keeps what the user typed, including the slash and server that path has lost, so
    // messages can quote it.
    EXPECT_EQ(c.text, name.text);
    EXPECT_EQ(c.nameServer, name.nameServer) << c.text;
    EXPECT_EQ(c.path, name.path) << c.text;
    // The shortcut must agree with the full parser; it gives the path alone, so a naming service
    // in the text is dropped here.
    EXPECT_EQ(c.path, quillon::componentPath(c.text, "pc"));
  }
}

TEST(ComponentNames, PortsFollowTheLastColon) {
  // Splitting at the last colon leaves /ns:2809/pc.host_cxt/RobotRTC0.rtc whole when
  // :currentPosition follows. Without a port name, the last colon is the one before 2809, and the
  // text must be refused instead of giving a port called 2809/pc.host_cxt/RobotRTC0.rtc. Either
  // side of the colon being empty is refused as well.
  const struct {
    const char* text;
    bool ok;
    const char* component;
    const char* nameServer;
    const char* path;
    const char* port;
  } cases[] = {
      {"CameraRTC0:image", true, "CameraRTC0", "", "pc.host_cxt/CameraRTC0.rtc", "image"},
      {"CameraRTC0.rtc:image", true, "CameraRTC0.rtc", "", "CameraRTC0.rtc", "image"},
      {"far.host_cxt/RangeRTC1.rtc:range", true, "far.host_cxt/RangeRTC1.rtc", "", "far.host_cxt/RangeRTC1.rtc",
       "range"},
      {"/ns:2809/pc.host_cxt/RobotRTC0.rtc:currentPosition", true, "/ns:2809/pc.host_cxt/RobotRTC0.rtc", "ns:2809",
       "pc.host_cxt/RobotRTC0.rtc", "currentPosition"},
      // The naming service's port is no component port.
      {"/ns:2809/pc.host_cxt/RobotRTC0.rtc", false, "", "", "", ""},
      {"CameraRTC0", false, "", "", "", ""},
      {":image", false, "", "", "", ""},
      {"CameraRTC0:", false, "", "", "", ""},
  };
  for (const auto& c : cases) {
    quillon::PortEndpoint endpoint;
    EXPECT_EQ(c.ok, quillon::parsePortEndpoint(c.text, "pc", endpoint)) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(c.text, endpoint.text);
    // The component is kept as typed, server and all, whereas path below is the resolved form:
    // CameraRTC0 against pc.host_cxt/CameraRTC0.rtc.
    EXPECT_EQ(c.component, endpoint.component) << c.text;
    EXPECT_EQ(c.nameServer, endpoint.nameServer) << c.text;
    EXPECT_EQ(c.path, endpoint.path) << c.text;
    EXPECT_EQ(c.port, endpoint.port) << c.text;
  }
}

TEST(ComponentNames, InstanceNamesAndPeersAsTheCommandsTakeThem) {
  EXPECT_EQ("CameraRTC0", quillon::instanceName("pc.host_cxt/CameraRTC0.rtc"));
  EXPECT_EQ("CameraRTC0", quillon::instanceName("/ns:2809/pc.host_cxt/CameraRTC0.rtc"));
  EXPECT_EQ("CameraRTC0", quillon::instanceName("CameraRTC0"));
  // Nothing stands before the suffix, so the text stays whole rather than becoming an empty name.
  EXPECT_EQ(".rtc", quillon::instanceName(".rtc"));
  // Turns the dotted spelling into the one parsePortEndpoint reads; text without a dot comes back
  // unchanged.
  EXPECT_EQ("CameraRTC0:image", quillon::endpointText("CameraRTC0.image"));
  EXPECT_EQ("RobotRTC0:targetPosition", quillon::endpointText("RobotRTC0.targetPosition"));
  EXPECT_EQ("bare", quillon::endpointText("bare"));

  // The order is the order of preference: this host's context, then the peer's, then the root. A
  // peer in this host's context adds no duplicate, and a peer at the root, such as X.rtc, adds no
  // context at all.
  EXPECT_EQ((std::vector<std::string>{"pc.host_cxt/Seq0.rtc", "lab.host_cxt/Seq0.rtc", "Seq0.rtc"}),
            quillon::likelyPaths("Seq0", "lab.host_cxt/RobotRTC0.rtc", "pc"));
  EXPECT_EQ((std::vector<std::string>{"pc.host_cxt/Seq0.rtc", "Seq0.rtc"}),
            quillon::likelyPaths("Seq0", "pc.host_cxt/RobotRTC0.rtc", "pc"));
  EXPECT_EQ((std::vector<std::string>{"pc.host_cxt/Seq0.rtc", "Seq0.rtc"}), quillon::likelyPaths("Seq0", "X.rtc", "pc"));
  // A path may be shortened only if parsing the result leads back to it. Seq0.rtc must keep its
  // suffix, because plain Seq0 would mean pc.host_cxt/Seq0.rtc; paths in another host's context or
  // in a nested one stay whole for the same reason.
  const struct {
    const char* path;
    const char* shortest;
  } names[] = {{"pc.host_cxt/Seq0.rtc", "Seq0"},
               {"Seq0.rtc", "Seq0.rtc"},
               {"lab.host_cxt/Seq0.rtc", "lab.host_cxt/Seq0.rtc"},
               {"pc.host_cxt/a/Seq0.rtc", "pc.host_cxt/a/Seq0.rtc"},
               {"pc.host_cxt/.rtc", "pc.host_cxt/.rtc"}};
  for (const auto& n : names) EXPECT_EQ(n.shortest, quillon::shortestName(n.path, "pc")) << n.path;
}

// A small table of options as a tool would have them.
struct Fixture {
  std::string name;
  double count = 0;
  bool loud = false;
  // The actions capture this and write into the fields, so the fixture must stay alive and in
  // place while its options are in use. An action returns an empty string when it took the value,
  // or else the complete error line.
  std::vector<quillon::OptionSpec> options() {
    return {
        {"--name", "-n", true,
         [this](const std::string& v) {
           name = v;
           return std::string();
         }},
        {"--count", nullptr, true,
         [this](const std::string& v) -> std::string {
           if (v != "1" && v != "2") return "--count takes 1 or 2, not '" + v + "'";
           count = v == "1" ? 1 : 2;
           return "";
         }},
        {"--loud", "-l", false,
         [this](const std::string&) {
           loud = true;
           return std::string();
         }},
    };
  }
};

TEST(CommandLine, OptionsAnywherePositionalsInOrder) {
  // With stop set, reading ends at the first positional: -n before connect is taken, but --loud
  // after it is passed on and loud stays false. An inline value starts after the first equals
  // sign, so --name=x=y gives x=y.
  const struct {
    std::vector<std::string> args;
    bool stop;
    std::vector<std::string> positional;
    const char* name;
    double count;
    bool loud;
  } cases[] = {
      {{"a", "-n", "x", "b", "--count", "2", "-l"}, false, {"a", "b"}, "x", 2, true},
      {{"--name=x=y", "--count=1"}, false, {}, "x=y", 1, false},
      // Numbers, negative ones included, are no options; "--" ends them.
      {{"-1.5", "-2", "--", "--loud", "-n"}, false, {"-1.5", "-2", "--loud", "-n"}, "", 0, false},
      {{"-"}, false, {"-"}, "", 0, false},
      // A command and its own options stay for the command.
      {{"-n", "x", "connect", "--loud", "-p", "k=v"}, true, {"connect", "--loud", "-p", "k=v"}, "x", 0, false},
  };
  for (const auto& c : cases) {
    // A new fixture for each case, since values set by an earlier one would hide an option that
    // was not read.
    Fixture f;
    const quillon::CommandLine line = quillon::parseCommandLine(c.args, f.options(), c.stop);
    EXPECT_EQ("", line.error);
    EXPECT_FALSE(line.help);
    EXPECT_EQ(c.positional, line.positional);
    EXPECT_EQ(c.name, f.name);
    EXPECT_EQ(c.count, f.count);
    EXPECT_EQ(c.loud, f.loud);
  }
}

TEST(CommandLine, OneLineForEachMistake) {
  // An empty value counts as a missing one, and the message names the option as typed, -n or
  // --name. A refusal by the option's own action, as for --count 3, comes through unchanged.
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"--bogus", "value"}, "unknown option --bogus"},
      {{"--bogus=1"}, "unknown option --bogus"},
      {{"-x"}, "unknown option -x"},
      {{"--name"}, "--name needs a value"},
      {{"-n", ""}, "-n needs a value"},
      {{"--name="}, "--name needs a value"},
      {{"--count", "3"}, "--count takes 1 or 2, not '3'"},
      {{"--loud=yes"}, "--loud takes no value"},
  };
  for (const auto& c : cases) {
    Fixture f;
    EXPECT_EQ(c.error, quillon::parseCommandLine(c.args, f.options()).error) << c.args[0];
  }
  Fixture f;
  // Help is reported even after a mistake, and even behind the first positional with stop set.
  // After the double dash it is an ordinary argument.
  EXPECT_TRUE(quillon::parseCommandLine({"--bogus", "-h"}, f.options()).help);
  EXPECT_TRUE(quillon::parseCommandLine({"x", "--help"}, f.options(), true).help);
  EXPECT_FALSE(quillon::parseCommandLine({"--", "--help"}, f.options()).help);
  EXPECT_EQ("quillon-view: unknown option --bogus\nTry 'quillon-view --help' for more.\n",
            quillon::usageErrorText("quillon-view", "unknown option --bogus"));
}

}  // namespace
