// Manager pieces without an ORB: argument parsing, configuration sources,
// ORB arguments, naming formats, the deactivation poll and configuration sets.
#include <rtm/RTC.h>
#include <rtm/ConfigAdmin.h>
#include <rtm/ManagerConfig.h>

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using quillon::mw::ComponentId;

namespace {

// When ok is false the loop checks the return value alone, so impl, vendor and conf stay blank in
// such rows. The pairs in conf are keys that must be present with that value; a surplus key in the
// result goes unnoticed here.
struct ArgsCase {
  const char* args;
  bool ok;
  const char* impl;
  const char* vendor;
  std::vector<std::pair<std::string, std::string>> conf;
};

TEST(ComponentArgs, ParsingTable) {
  // The short form is a bare name, the long form five colon-separated fields beginning with RTC.
  // Vendor, category and version may be empty, but four fields or another prefix are rejected, as
  // is a second question mark. Empty pieces between ampersands are skipped, blanks around keys and
  // values are trimmed, and a repeated key keeps its last value, so a=1&a=2 gives 2.
  const std::vector<ArgsCase> cases = {
      {"CameraRTC", true, "CameraRTC", "", {}},
      {"CameraRTC?", true, "CameraRTC", "", {}},
      {"CameraRTC?a=1&b=2", true, "CameraRTC", "", {{"a", "1"}, {"b", "2"}}},
      {"CameraRTC?a=1&&b=2&", true, "CameraRTC", "", {{"a", "1"}, {"b", "2"}}},
      {"CameraRTC?a=1&a=2", true, "CameraRTC", "", {{"a", "2"}}},
      {"CameraRTC? a = x y &k=", true, "CameraRTC", "", {{"a", "x y"}, {"k", ""}}},
      {"CameraRTC?exec_cxt.periodic.rate=30", true, "CameraRTC", "",
       {{"exec_cxt.periodic.rate", "30"}}},
      {"RTC:AIST:Sensor:CameraRTC:1.0", true, "CameraRTC", "AIST", {}},
      {"RTC:::CameraRTC:?x=1", true, "CameraRTC", "", {{"x", "1"}}},
      {"CameraRTC?a=1?b=2", false, "", "", {}},
      {"RTC:AIST:CameraRTC:1.0", false, "", "", {}},
      {"XYZ:AIST:Sensor:CameraRTC:1.0", false, "", "", {}},
      {"", false, "", "", {}},
  };
  for (const ArgsCase& c : cases) {
    SCOPED_TRACE(c.args);
    // Fresh objects for each row, so that keys or fields from an earlier row cannot satisfy a
    // later one.
    ComponentId id;
    coil::Properties conf;
    ASSERT_EQ(c.ok, quillon::mw::parseComponentArgs(c.args, id, conf));
    if (!c.ok) continue;
    EXPECT_EQ(c.impl, id.implementationId);
    EXPECT_EQ(c.vendor, id.vendor);
    for (const auto& kv : c.conf) {
      EXPECT_EQ(kv.second, conf.getProperty(kv.first)) << kv.first;
    }
  }
}

// A piece without an equals sign, with two of them or with an empty key is dropped while the call
// still succeeds. An empty value is different: the table above keeps k= as a key. Comparing the
// whole name list catches any stray key.
TEST(ComponentArgs, MalformedPiecesAddNoKeys) {
  ComponentId id;
  coil::Properties conf;
  ASSERT_TRUE(quillon::mw::parseComponentArgs("T?bad&x=1=2&=v&ok=3", id, conf));
  EXPECT_EQ(std::vector<std::string>{"ok"}, conf.propertyNames());
}

// Each port name is cut to its first and last part, so a.b.c becomes a.c while d.e is already
// short enough. The reduced list is stored twice, the second time under conf.default.
TEST(ComponentArgs, ExportedPortsAreReduced) {
  ComponentId id;
  coil::Properties conf;
  ASSERT_TRUE(quillon::mw::parseComponentArgs("T?exported_ports=a.b.c,d.e", id, conf));
  EXPECT_EQ("a.c,d.e", conf.getProperty("exported_ports"));
  EXPECT_EQ("a.c,d.e", conf.getProperty("conf.default.exported_ports"));
}

TEST(ContextArgs, NameAndRejections) {
  std::string name;
  EXPECT_TRUE(quillon::mw::parseContextArgs("SynchExtTriggerEC?rate=30", name));
  EXPECT_EQ("SynchExtTriggerEC", name);
  EXPECT_FALSE(quillon::mw::parseContextArgs("A?x=1?y=2", name));
  EXPECT_FALSE(quillon::mw::parseContextArgs("?rate=3", name));
  EXPECT_FALSE(quillon::mw::parseContextArgs("", name));
}

// Most specifiers read a property, but %M and %p come from the last two arguments, here mgr and
// 42. %t and %m both yield type_name, and %N yields the 0 that ends the instance name. Environment
// variables are expanded in both bracket styles, so the variable has to be set before the loop.
TEST(NamingFormat, Specifiers) {
  coil::Properties p;
  p.setProperty("instance_name", "CameraRTC0");
  p.setProperty("type_name", "Camera");
  p.setProperty("implementation_id", "CameraRTC");
  p.setProperty("version", "1.0");
  p.setProperty("vendor", "AIST");
  p.setProperty("category", "Sensor");
  p.setProperty("os.hostname", "pc.lab");
  setenv("QUILLON_NAMING_TEST", "env", 1);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"%h.host_cxt/%n.rtc", "pc.lab.host_cxt/CameraRTC0.rtc"},
      {"%t|%m|%v|%V|%c|%i|%N", "Camera|Camera|1.0|AIST|Sensor|CameraRTC|0"},
      {"%M-%p-100%%", "mgr-42-100%"},
      {"${QUILLON_NAMING_TEST}/$(QUILLON_NAMING_TEST)", "env/env"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.second, quillon::mw::formatNamingString(c.first, p, "mgr", 42)) << c.first;
  }
}

// Blanks around an entry are trimmed before comparing, which makes the third entry equal to the
// first. First occurrences keep their order, and the specifiers stay unexpanded.
TEST(NamingFormat, DuplicatesRemovedAndJoined) {
  EXPECT_EQ("a/%n.rtc, b/%n.rtc", quillon::mw::uniqueFormats("a/%n.rtc,b/%n.rtc, a/%n.rtc"));
  EXPECT_EQ("", quillon::mw::uniqueFormats(""));
}

TEST(ManagerOptions, CommandLine) {
  const char* argv[] = {"prog", "-f", "my.conf", "-o", "a.b:c:d", "-o", "nocolon",
                        "-p", "2811", "-p", "abc", "-d", "-a", "-l", "x", "plain", nullptr};
  // 16 counts the program name and leaves out the closing null. An -o value is split at its first
  // colon, so a.b:c:d gives key a.b and value c:d. The -o without a colon and the non-numeric -p
  // add nothing, which leaves three overrides in command line order.
  quillon::mw::ManagerOptions o =
      quillon::mw::parseManagerOptions(16, const_cast<char**>(argv));
  EXPECT_EQ("my.conf", o.configFile);
  EXPECT_TRUE(o.isMaster);
  ASSERT_EQ(3u, o.overrides.size());
  EXPECT_EQ("a.b", o.overrides[0].first);
  EXPECT_EQ("c:d", o.overrides[0].second);
  EXPECT_EQ("corba.endpoints", o.overrides[1].first);
  EXPECT_EQ(":2811", o.overrides[1].second);
  EXPECT_EQ("manager.corba_servant", o.overrides[2].first);
  EXPECT_EQ("NO", o.overrides[2].second);
}

TEST(ManagerConfig, SearchAndPrecedence) {
  qtest::TempDir dir;
  std::string file = qtest::writeFile(dir.file("rtc.conf"),
                                      "exec_cxt.periodic.rate: 30\n"
                                      "os.name: fake\n"
                                      "manager.is_master: NO\n"
                                      "x.y: file\n");
  // The first path wins if it exists; otherwise the second is tried. The second may be null when
  // the first is found.
  EXPECT_EQ(file, quillon::mw::findConfigFile(dir.file("missing.conf"), file.c_str()));
  EXPECT_EQ(file, quillon::mw::findConfigFile(file, nullptr));

  quillon::mw::ManagerOptions o;
  o.isMaster = true;
  o.overrides.push_back({"x.y", "option"});
  coil::Properties config;
  // File values replace the defaults, and overrides replace file values. The system's own os.name
  // replaces even the fake one from the file, and isMaster beats the file's NO.
  quillon::mw::buildConfiguration(config, o, file);
  EXPECT_EQ("30", config.getProperty("exec_cxt.periodic.rate"));
  EXPECT_EQ("PeriodicExecutionContext", config.getProperty("exec_cxt.periodic.type"));
  EXPECT_EQ("Linux", config.getProperty("os.name"));
  EXPECT_EQ("YES", config.getProperty("manager.is_master"));
  EXPECT_EQ("option", config.getProperty("x.y"));
  EXPECT_EQ(std::to_string(getpid()), config.getProperty("manager.pid"));
  EXPECT_FALSE(config.getProperty("os.hostname").empty());
}

TEST(ManagerConfig, BuiltInDefaults) {
  coil::Properties config;
  // With no overrides and an empty file name, only the defaults and the system's own values can
  // supply the results.
  quillon::mw::buildConfiguration(config, quillon::mw::ManagerOptions(), "");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"naming.formats", "%h.host_cxt/%n.rtc"}, {"corba.nameservers", "localhost"},
      {"naming.update.interval", "10.0"},        {"exec_cxt.periodic.rate", "1000"},
      {"manager.shutdown_on_nortcs", "YES"},     {"manager.auto_shutdown_duration", "10.0"},
      {"timer.tick", "0.1"},                     {"corba.args", ""},
  };
  for (const auto& kv : expected) EXPECT_EQ(kv.second, config.getProperty(kv.first)) << kv.first;
  // Defaults are stored as default values, so the keys exist for inheritance.
  EXPECT_NE(nullptr, config.findNode("exec_cxt.periodic.type"));
}

TEST(OrbArguments, ManagerThenCorbaArgsThenTheEndpoints) {
  coil::Properties config;
  quillon::mw::setDefaultConfiguration(config);
  EXPECT_EQ((std::vector<std::string>{"manager"}), quillon::mw::orbArguments(config));

  config.setProperty("corba.args", "-ORBtraceLevel 0 -ORBgiopMaxMsgSize 1000");
  config.setProperty("corba.endpoints", "127.0.0.1:, myhost,127.0.0.1:");
  config.setProperty("corba.endpoint", "all");
  // No key but corba.args carries an ORB option, whatever its name promises.
  config.setProperty("corba.giop_max_msg_size", "4000");
  // Endpoints are trimmed, deduplicated and given a colon if they lack one, so three entries yield
  // two options. The value all becomes the publish option instead of an endpoint. Exact comparison
  // also proves that 4000 appears nowhere.
  EXPECT_EQ((std::vector<std::string>{"manager", "-ORBtraceLevel", "0",
                                      "-ORBgiopMaxMsgSize", "1000",
                                      "-ORBendPoint", "giop:tcp:127.0.0.1:",
                                      "-ORBendPoint", "giop:tcp:myhost:",
                                      "-ORBendPointPublishAllIFs", "1"}),
            quillon::mw::orbArguments(config));
}

// The sleep is 10,000,000 divided by the rate: 30 gives 333333.3, cut to 333333, and rates above
// ten million give 0. At 1000 Hz, 1002 polls of 10 ms add up to about 10 s.
TEST(Deactivation, SleepIsTenPeriodsInWholeMicroseconds) {
  const struct {
    double rate;
    unsigned int usec;
  } cases[] = {
      {1000.0, 10000u}, {100000.0, 100u}, {30.0, 333333u},
      {1.0e7, 1u},      {1.5e7, 0u},      {1.0e9, 0u},  // truncated, not rounded
  };
  for (const auto& c : cases) EXPECT_EQ(c.usec, quillon::mw::deactivationSleep(c.rate)) << c.rate;
  EXPECT_EQ(1002, quillon::mw::deactivationPolls);
}

// Doubling makes it visible that bindParameter used this converter: the default 3 arrives as 6.
bool twice(int& v, const char* s) {
  if (!coil::stringTo(v, s)) return false;
  v *= 2;
  return true;
}

TEST(ConfigAdmin, BindUpdateAndConversion) {
  coil::Properties props;
  props.setProperty("conf.default.gain", "2.5");
  props.setProperty("conf.default.count", "abc");
  props.setProperty("conf.default.name", " spaced ");
  props.setProperty("conf.other.gain", "7");
  props.setProperty("conf.__widget__.gain", "9");
  // The admin reads the live node, so a later write through props is seen by the next effective
  // update. props must therefore outlive it.
  RTC::ConfigAdmin admin(props.getNode("conf"));

  double gain = 0;
  int count = 0, doubled = 0, untouched = 0;
  std::string name;
  bool flag = true;
  EXPECT_TRUE(admin.bindParameter("gain", gain, "1.5"));
  EXPECT_DOUBLE_EQ(1.5, gain);  // default applied at once
  EXPECT_TRUE(admin.bindParameter("count", count, "4"));
  EXPECT_TRUE(admin.bindParameter("name", name, "n"));
  EXPECT_TRUE(admin.bindParameter("doubled", doubled, "3", twice));
  EXPECT_EQ(6, doubled);
  EXPECT_TRUE(admin.bindParameter("untouched", untouched, "11"));
  // A refused bind must leave the variable and its first default alone, as the 1.5 checked after
  // the next update shows.
  EXPECT_FALSE(admin.bindParameter("gain", gain, "3"));            // already bound
  EXPECT_FALSE(admin.bindParameter("flag", flag, "true"));         // bool is 0/1 only
  EXPECT_FALSE(admin.isExist("flag"));
  EXPECT_FALSE(admin.bindParameter<int>(nullptr, count, "1"));

  // An unknown set name changes no variable.
  admin.update("nosuchset");
  EXPECT_DOUBLE_EQ(1.5, gain);
  admin.update("default");
  EXPECT_DOUBLE_EQ(2.5, gain);
  EXPECT_EQ(4, count);           // "abc" fails: reset to the converted default
  EXPECT_EQ(" spaced ", name);   // strings verbatim
  EXPECT_EQ(11, untouched);
  admin.update("other");
  EXPECT_DOUBLE_EQ(7.0, gain);
  EXPECT_EQ(4, count);           // absent from the set: unchanged
  admin.update("__widget__");    // an ordinary set
  EXPECT_DOUBLE_EQ(9.0, gain);

  // The no-argument update only acts after an activation.
  props.setProperty("conf.default.gain", "3.5");
  admin.update();
  EXPECT_DOUBLE_EQ(9.0, gain);
  // A name with leading underscores can be applied through update but not activated. Neither
  // failed call makes a set active; the following success does, and then the plain update picks up
  // 3.5.
  EXPECT_FALSE(admin.activateConfigurationSet("__widget__"));
  EXPECT_FALSE(admin.activateConfigurationSet("missing"));
  EXPECT_TRUE(admin.activateConfigurationSet("default"));
  admin.update();
  EXPECT_DOUBLE_EQ(3.5, gain);
  EXPECT_TRUE(admin.haveConfig("other"));
  // The underscore set counts too, and the unknown names used above have not created sets.
  EXPECT_EQ(3u, admin.getConfigurationSets().size());
}

}  // namespace
