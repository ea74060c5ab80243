// What the port tools read from port profiles and put into connector
// profiles, without any peer.
#include <rtm/RTC.h>

#include <rtm/NVUtil.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tools/PortSubscription.h"

namespace {

// Anys of strings need an initialised ORB.
class Orb : public ::testing::Environment {
 public:
  // The argument count has to be a variable because ORB_init takes it by reference and may lower
  // it as it consumes options. The array ends in a null pointer, as a C argv does.
  void SetUp() override {
    int argc = 1;
    const char* argv[] = {"tools_parts_test", nullptr};
    orb_ = CORBA::ORB_init(argc, const_cast<char**>(argv));
  }
  void TearDown() override { orb_->destroy(); }

 private:
  // Holds the reference for the whole run, since TearDown still needs it. Googletest owns the
  // environment registered below and deletes it, so nothing here frees it.
  CORBA::ORB_var orb_;
};
::testing::Environment* const orb = ::testing::AddGlobalTestEnvironment(new Orb);

// Turns the name-value list into a map, so that a comparison does not depend on the order of the
// properties. A name that occurs twice collapses into one entry, so a caller that cares about
// duplicates has to compare sizes as well.
std::map<std::string, std::string> properties(const RTC::ConnectorProfile& profile) {
  std::map<std::string, std::string> out;
  for (CORBA::ULong i = 0; i < profile.properties.length(); ++i) {
    // Extraction leaves the string owned by the Any, so it is not freed here. If the Any holds
    // another type the pointer stays null; the expectation records that and goes on, and the
    // fallback to "" keeps a std::string from being built from null.
    const char* value = nullptr;
    EXPECT_TRUE(profile.properties[i].value >>= value) << profile.properties[i].name.in() << " is not a string";
    out[profile.properties[i].name.in()] = value ? value : "";
  }
  return out;
}

TEST(ConnectorProfile, CarriesWhatA11PeerExpectsAndNothingLeftUnset) {
  quillon::Subscription periodic;
  periodic.type = "periodic";
  periodic.pushPolicy = "new";
  periodic.pushRate = 12.5;
  periodic.bufferLength = 1;
  periodic.fullPolicy = "overwrite";
  periodic.emptyPolicy = "do_nothing";
  const RTC::ConnectorProfile full = quillon::connectorProfile(
      "viewer", RTC::PortService::_nil(), RTC::PortService::_nil(), "IDL:RTC/CameraImage:1.0", periodic);
  EXPECT_STREQ("viewer", full.name);
  EXPECT_STREQ("", full.connector_id) << "the port makes the id";
  EXPECT_EQ(2u, full.ports.length());
  // Comparing the whole map also fails on a key too many, which looking up single keys would miss.
  EXPECT_EQ((std::map<std::string, std::string>{
                {"dataport.interface_type", "corba_cdr"},
                {"dataport.dataflow_type", "push"},
                {"dataport.subscription_type", "periodic"},
                {"dataport.data_type", "IDL:RTC/CameraImage:1.0"},
                {"dataport.publisher.push_policy", "new"},
                {"dataport.publisher.push_rate", "12.5"},
                {"dataport.buffer.length", "1"},
                {"dataport.buffer.write.full_policy", "overwrite"},
                {"dataport.buffer.read.empty_policy", "do_nothing"},
            }),
            properties(full));

  // The defaults leave the middleware's own.
  const RTC::ConnectorProfile plain = quillon::connectorProfile(
      "watch", RTC::PortService::_nil(), RTC::PortService::_nil(), "", quillon::Subscription());
  // An empty data type and a default Subscription add no keys of their own: three remain of the
  // nine above.
  EXPECT_EQ((std::map<std::string, std::string>{{"dataport.interface_type", "corba_cdr"},
                                                {"dataport.dataflow_type", "push"},
                                                {"dataport.subscription_type", "flush"}}),
            properties(plain));

  // What the user gives replaces what the settings made, key by key, and
  // adds the rest; no key twice.
  quillon::Subscription given = periodic;
  // Two of these keys exist already (12.5 becomes 10, periodic becomes new) and skip_count is
  // added, so nine properties become ten.
  given.properties = {{"dataport.publisher.push_rate", "10"}, {"dataport.subscription_type", "new"},
                      {"dataport.publisher.skip_count", "2"}};
  const RTC::ConnectorProfile mixed = quillon::connectorProfile(
      "c", RTC::PortService::_nil(), RTC::PortService::_nil(), "IDL:RTC/CameraImage:1.0", given);
  const std::map<std::string, std::string> read = properties(mixed);
  // If push_rate were appended instead of replaced, the sequence would be longer than the map,
  // which keeps one entry per name.
  EXPECT_EQ(read.size(), mixed.properties.length());
  EXPECT_EQ("10", read.at("dataport.publisher.push_rate"));
  EXPECT_EQ("new", read.at("dataport.subscription_type"));
  EXPECT_EQ("2", read.at("dataport.publisher.skip_count"));
  EXPECT_EQ("overwrite", read.at("dataport.buffer.write.full_policy"));
}

// A null dataType leaves the property out altogether, which differs from an empty one.
RTC::PortProfile profile(const char* name, const char* portType, const char* dataType, CORBA::ULong connections) {
  RTC::PortProfile p;
  p.name = CORBA::string_dup(name);
  NVUtil::appendStringValue(p.properties, "port.port_type", portType);
  if (dataType) NVUtil::appendStringValue(p.properties, "dataport.data_type", dataType);
  // The connector profiles stay default-constructed; the cases use nothing but their number.
  p.connector_profiles.length(connections);
  return p;
}

TEST(PortInfo, NameKindTypeAndConnectionsFromTheProfile) {
  const struct {
    RTC::PortProfile profile;
    quillon::PortKind kind;
    const char* name;
    const char* dataType;
    CORBA::ULong connections;
  } cases[] = {
      {profile("CameraRTC0.image", "DataOutPort", "IDL:RTC/CameraImage:1.0", 2), quillon::PortKind::DataOut,
       "image", "IDL:RTC/CameraImage:1.0", 2},
      {profile("RobotRTC0.targetPosition", "DataInPort", "IDL:RTC/TimedDoubleSeq:1.0", 0),
       quillon::PortKind::DataIn, "targetPosition", "IDL:RTC/TimedDoubleSeq:1.0", 0},
      // A service port names no data type, whatever its properties hold.
      {profile("DEDIRED0.simulatorPort", "CorbaPort", "IDL:x:1.0", 1), quillon::PortKind::Service, "simulatorPort",
       "", 1},
      {profile("bare", "Something", nullptr, 0), quillon::PortKind::Other, "bare", "", 0},
  };
  for (const auto& c : cases) {
    const quillon::PortInfo info = quillon::portInfo(c.profile);
    EXPECT_EQ(c.profile.name.in(), info.fullName);
    EXPECT_EQ(c.name, info.name);
    EXPECT_EQ(c.kind, info.kind) << c.name;
    EXPECT_EQ(c.dataType, info.dataType) << c.name;
    EXPECT_EQ(c.connections, info.connections) << c.name;
  }
}

TEST(PortNames, AProfileNameNamesAPort) {
  const struct {
    const char* fullName;
    const char* port;
    bool names;
  } cases[] = {{"CameraRTC0.image", "image", true}, {"image", "image", true},
               {"CameraRTC0.image", "mage", false}, {"CameraRTC0.image2", "image", false},
               {"CameraRTC0xImage", "Image", false}, {"a.b.image", "b.image", true}};
  // A port name matches the whole profile name or its tail after a dot. "mage" fails because an i
  // stands before it, and "Image" because x is not a dot. The tail may itself contain a dot, as
  // "b.image" does.
  for (const auto& c : cases) EXPECT_EQ(c.names, quillon::namesPort(c.fullName, c.port)) << c.fullName << " " << c.port;
}

}  // namespace
