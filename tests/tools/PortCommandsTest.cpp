// The port tools' pure parts: their arguments, which connections they
// refuse, data types of either style, and the listing they print.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/PortCommands.h"

namespace {

TEST(PortCommandArguments, EndpointsPathsAndTheSubscription) {
  // One object serves all the parses below on purpose: each parse has to reset it, or the periodic
  // type, the buffer of 3 and the old endpoints would show up in the later checks.
  quillon::PortCommand c;
  // An empty string means success and anything else is the error text. The checks are fatal
  // because the fields are worth reading only after a successful parse.
  ASSERT_EQ("", quillon::parsePortCommand("ports", {"RobotRTC0"}, "pc", c));
  EXPECT_EQ("ports", c.name);
  EXPECT_EQ("RobotRTC0", c.component.text);
  EXPECT_EQ("pc.host_cxt/RobotRTC0.rtc", c.component.path);
  EXPECT_EQ("", c.component.nameServer);
  // rtshell's path names the naming service; its ':' is no port.
  ASSERT_EQ("", quillon::parsePortCommand("ports", {"/lab:2810/pc.host_cxt/RobotRTC0.rtc"}, "pc", c));
  EXPECT_EQ("lab:2810", c.component.nameServer);
  EXPECT_EQ("pc.host_cxt/RobotRTC0.rtc", c.component.path);

  // Options may stand before or after the endpoints, which keep their own order: the output first,
  // then the input.
  ASSERT_EQ("", quillon::parsePortCommand("connect", {"--buffer", "3", "ArmController0:targetPosition",
                                                      "far.host_cxt/RobotRTC0.rtc:targetPosition",
                                                      "--subscription", "periodic"},
                                          "pc", c));
  // Fatal, since the lines below index both endpoints.
  ASSERT_EQ(2u, c.endpoints.size());
  EXPECT_EQ("ArmController0:targetPosition", c.endpoints[0].text);
  EXPECT_EQ("ArmController0", c.endpoints[0].component);
  EXPECT_EQ("pc.host_cxt/ArmController0.rtc", c.endpoints[0].path);
  EXPECT_EQ("targetPosition", c.endpoints[0].port);
  // This path already names a context, so the host pc is not put in front of it as it was for
  // ArmController0.
  EXPECT_EQ("far.host_cxt/RobotRTC0.rtc", c.endpoints[1].path);
  EXPECT_EQ("periodic", c.subscription.type);
  EXPECT_EQ(3, c.subscription.bufferLength);
  EXPECT_TRUE(c.subscription.properties.empty());

  // Connector properties, in order, a value may hold '='.
  ASSERT_EQ("", quillon::parsePortCommand("connect", {"A0:out", "B0:in", "-p", "dataport.publisher.push_rate=10",
                                                      "--property=dataport.x=a=b"},
                                          "pc", c));
  // In --property=dataport.x=a=b the first equals sign ends the option, the second ends the key,
  // and the rest is the value a=b.
  const std::vector<std::pair<std::string, std::string>> properties = {
      {"dataport.publisher.push_rate", "10"}, {"dataport.x", "a=b"}};
  EXPECT_EQ(properties, c.subscription.properties);

  // The middleware's defaults unless asked: flush, its own buffer length.
  ASSERT_EQ("", quillon::parsePortCommand("disconnect", {"A0:out", "B0:in"}, "pc", c));
  // The disconnect command has no subscription options of its own, so these values can only be the
  // defaults; a length of 0 means that none was asked for.
  EXPECT_EQ("flush", c.subscription.type);
  EXPECT_EQ(0, c.subscription.bufferLength);
  EXPECT_EQ(2u, c.endpoints.size()) << "nothing left from the earlier command";
}

TEST(PortCommandArguments, RefusedInPlainWords) {
  // Options belong to a command: --subscription is known to connect but not to disconnect, and
  // --buffer is unknown to ports. A missing value is reported under the spelling typed (-p), a bad
  // one under the long name (--property). A property needs a key, so =10 is refused as well as
  // push_rate.
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {"ports", {"RobotRTC0:targetPosition"}, "ports takes a COMPONENT, not COMPONENT:PORT: RobotRTC0:targetPosition"},
      {"ports", {"A0", "B0"}, "ports takes one COMPONENT"},
      {"ports", {"A0", "--buffer", "2"}, "unknown option --buffer for ports"},
      {"connect", {"A0:out"}, "connect takes OUT_COMPONENT:PORT IN_COMPONENT:PORT"},
      {"connect", {"A0:out", "B0:in", "C0:in"}, "connect takes OUT_COMPONENT:PORT IN_COMPONENT:PORT"},
      {"connect", {"A0:out", "B0in"}, "not COMPONENT:PORT: B0in"},
      {"connect", {":out", "B0:in"}, "not COMPONENT:PORT: :out"},
      {"connect", {"A0:", "B0:in"}, "not COMPONENT:PORT: A0:"},
      {"connect", {"A0:out", "B0:in", "--subscription", "push"},
       "--subscription takes flush, new or periodic, not 'push'"},
      {"connect", {"A0:out", "B0:in", "--subscription"}, "--subscription needs a value"},
      {"connect", {"A0:out", "B0:in", "--buffer", ""}, "--buffer needs a value"},
      {"connect", {"A0:out", "B0:in", "--buffer", "0"}, "--buffer takes a whole number of samples from 1, not '0'"},
      {"connect", {"A0:out", "B0:in", "--buffer", "2.5"}, "--buffer takes a whole number of samples from 1, not '2.5'"},
      {"connect", {"A0:out", "B0:in", "--buffer", "8x"}, "--buffer takes a whole number of samples from 1, not '8x'"},
      {"connect", {"A0:out", "B0:in", "--rate", "8"}, "unknown option --rate for connect"},
      {"disconnect", {"A0:out", "B0:in", "--subscription", "new"}, "unknown option --subscription for disconnect"},
      {"disconnect", {"A0:out"}, "disconnect takes OUT_COMPONENT:PORT IN_COMPONENT:PORT"},
      {"connect", {"A0:out", "B0:in", "-p", "push_rate"}, "--property takes KEY=VALUE, not 'push_rate'"},
      {"connect", {"A0:out", "B0:in", "-p", "=10"}, "--property takes KEY=VALUE, not '=10'"},
      {"connect", {"A0:out", "B0:in", "-p"}, "-p needs a value"},
      {"ports", {"/lab:2810/pc.host_cxt/RobotRTC0.rtc:currentPosition"},
       "ports takes a COMPONENT, not COMPONENT:PORT: /lab:2810/pc.host_cxt/RobotRTC0.rtc:currentPosition"},
      {"connect", {"/lab:2810/pc.host_cxt/A0.rtc", "B0:in"}, "not COMPONENT:PORT: /lab:2810/pc.host_cxt/A0.rtc"},
  };
  for (const auto& c : cases) {
    // A new object per case, so that no refusal depends on what an earlier parse left behind.
    quillon::PortCommand command;
    EXPECT_EQ(c.error, quillon::parsePortCommand(c.name, c.args, "pc", command)) << c.name;
  }
}

TEST(DataTypes, RepositoryIdsOrTheOlderBareNames) {
  // Once either side is a bare or RTC:: name, just the type's own name is compared, since the
  // older style carries no version. Two full repository ids must agree in everything, so 1.0 and
  // 1.1 are different types.
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"IDL:RTC/TimedDoubleSeq:1.0", "IDL:RTC/TimedDoubleSeq:1.0", true},
      {"IDL:RTC/TimedDoubleSeq:1.0", "TimedDoubleSeq", true},
      {"TimedDoubleSeq", "IDL:RTC/TimedDoubleSeq:1.0", true},
      {"TimedDoubleSeq", "TimedDoubleSeq", true},
      {"RTC::TimedDoubleSeq", "IDL:RTC/TimedDoubleSeq:1.0", true},
      {"IDL:RTC/TimedDoubleSeq:1.0", "IDL:RTC/TimedFloatSeq:1.0", false},
      {"IDL:RTC/TimedDoubleSeq:1.0", "TimedFloatSeq", false},
      // Two repository ids of the same name in other modules are other types.
      {"IDL:RTC/TimedDoubleSeq:1.0", "IDL:Mine/TimedDoubleSeq:1.0", false},
      {"IDL:RTC/TimedDoubleSeq:1.0", "IDL:RTC/TimedDoubleSeq:1.1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.same, quillon::sameDataType(c.a, c.b)) << c.a << " / " << c.b;
}

// Sets just the two fields the refusals are judged by. The names seen in the messages, A0:o and
// B0:i, are passed separately.
quillon::PortInfo port(quillon::PortKind kind, const char* dataType) {
  quillon::PortInfo info;
  info.kind = kind;
  info.dataType = dataType;
  return info;
}

TEST(ConnectionRefusal, OnlyAnOutputToAnInputOfTheSameType) {
  using quillon::PortKind;
  const char* seq = "IDL:RTC/TimedDoubleSeq:1.0";
  const char* image = "IDL:RTC/CameraImage:1.0";
  // An empty refusal means the connection may be made. The leniency towards a missing type does
  // not extend to the kind: a service port with no type is still refused. A wrong first port is
  // answered with the order connect expects, a wrong second one with what is needed in its place.
  const struct {
    quillon::PortInfo out;
    quillon::PortInfo in;
    std::string refusal;
  } cases[] = {
      {port(PortKind::DataOut, seq), port(PortKind::DataIn, seq), ""},
      {port(PortKind::DataOut, seq), port(PortKind::DataIn, "TimedDoubleSeq"), ""},
      // A side that names no type cannot be checked.
      {port(PortKind::DataOut, ""), port(PortKind::DataIn, seq), ""},
      {port(PortKind::DataOut, image), port(PortKind::DataIn, seq),
       "A0:o carries IDL:RTC/CameraImage:1.0 but B0:i takes IDL:RTC/TimedDoubleSeq:1.0"},
      {port(PortKind::DataIn, seq), port(PortKind::DataIn, seq),
       "A0:o is an input port: connect takes an output port, then an input port"},
      {port(PortKind::Service, ""), port(PortKind::DataIn, seq),
       "A0:o is a service port: connect takes an output port, then an input port"},
      {port(PortKind::Other, ""), port(PortKind::DataIn, seq),
       "A0:o is not a data port: connect takes an output port, then an input port"},
      {port(PortKind::DataOut, seq), port(PortKind::DataOut, seq),
       "B0:i is an output port where an input port is needed"},
      {port(PortKind::DataOut, seq), port(PortKind::Service, ""),
       "B0:i is a service port where an input port is needed"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.refusal, quillon::connectionRefusal("A0:o", c.out, "B0:i", c.in));
}

TEST(PortsText, ALinePerPortAndPerConnectionInColumns) {
  quillon::PortListing target;
  target.info.name = "targetPosition";
  target.info.kind = quillon::PortKind::DataIn;
  target.info.dataType = "IDL:RTC/TimedDoubleSeq:1.0";
  // The count and the list of connections are separate fields, and both are printed: the count on
  // the port's line, the list as the lines below it. A fixture has to keep them in step by hand.
  target.info.connections = 2;
  quillon::ConnectionListing fromController;
  fromController.peers = {"ArmController0:targetPosition"};
  fromController.id = "c1";
  fromController.subscription = "flush";
  quillon::ConnectionListing fromGone;
  fromGone.peers = {"?"};
  fromGone.id = "c2";
  fromGone.subscription = "new";
  // Text here, unlike the number in a parsed subscription; when it is empty the buffer is left out
  // of the line, as for c1.
  fromGone.bufferLength = "4";
  target.connections = {fromController, fromGone};

  quillon::PortListing image;
  image.info.name = "image";
  image.info.kind = quillon::PortKind::DataOut;
  image.info.dataType = "IDL:RTC/CameraImage:1.0";
  image.info.connections = 1;
  // With neither subscription nor buffer set, the brackets hold the connector id alone. Several
  // peers share one line, separated by commas.
  quillon::ConnectionListing bare;
  bare.peers = {"Viewer0:in0", "Other0:in"};
  bare.id = "c3";
  image.connections = {bare};

  quillon::PortListing service;
  service.info.name = "simulatorPort";
  service.info.kind = quillon::PortKind::Service;
  service.info.connections = 1;
  // No peers at all, which must still give a line, with words in place of the missing names.
  quillon::ConnectionListing alone;
  alone.id = "c4";
  service.connections = {alone};

  // The word before the peers follows the port's kind: from for an input, to for an output, with
  // for a service port, which has no direction. The name column fits the longest name,
  // targetPosition, plus two blanks, and an unknown type is shown as a dash. One connection is
  // written in the singular.
  EXPECT_EQ("pc.host_cxt/X0.rtc\n"
            "  targetPosition  in       IDL:RTC/TimedDoubleSeq:1.0  2 connections\n"
            "    from ArmController0:targetPosition (flush, connector c1)\n"
            "    from ? (new, buffer 4, connector c2)\n"
            "  image           out      IDL:RTC/CameraImage:1.0     1 connection\n"
            "    to Viewer0:in0, Other0:in (connector c3)\n"
            "  simulatorPort   service  -                           1 connection\n"
            "    with (no other port) (connector c4)\n",
            quillon::portsText("pc.host_cxt/X0.rtc", {target, image, service}));

  // Starts as a copy of a connected port, so both the count and the list have to be emptied.
  quillon::PortListing idle = image;
  idle.info.connections = 0;
  idle.connections.clear();
  // The name column shrinks to fit image, but the kind column does not shrink to fit out: it keeps
  // nine characters, enough for service and two blanks, even with no service port listed.
  EXPECT_EQ("p\n  image  out      IDL:RTC/CameraImage:1.0  no connections\n", quillon::portsText("p", {idle}));
  // A component without ports still gets a line of its own, so the output is not mistaken for a
  // listing cut short.
  EXPECT_EQ("p\n  (no ports)\n", quillon::portsText("p", {}));
}

TEST(ReturnCodes, EachByItsName) {
  // Each code is checked against its own text, so two swapped names would show; the names come
  // without the RTC:: prefix.
  EXPECT_EQ("RTC_OK", quillon::returnCodeName(RTC::RTC_OK));
  EXPECT_EQ("RTC_ERROR", quillon::returnCodeName(RTC::RTC_ERROR));
  EXPECT_EQ("BAD_PARAMETER", quillon::returnCodeName(RTC::BAD_PARAMETER));
  EXPECT_EQ("UNSUPPORTED", quillon::returnCodeName(RTC::UNSUPPORTED));
  EXPECT_EQ("OUT_OF_RESOURCES", quillon::returnCodeName(RTC::OUT_OF_RESOURCES));
  EXPECT_EQ("PRECONDITION_NOT_MET", quillon::returnCodeName(RTC::PRECONDITION_NOT_MET));
}

}  // namespace
