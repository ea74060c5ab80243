// DEDIRED created by a manager in the test's own process.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <set>
#include <string>

#include "runtime/ManagerGuard.h"
#include "service/DEDIRED.h"
#include "tests/service/ServiceChecks.h"
#include "tests/support/ReferencePage.h"
#include "tests/support/TestSupport.h"

namespace {

// Checks DEDIRED inside the test process, without a simulator host or naming client. The first
// call to dedired() writes a configuration, starts the manager, hands it to the guard and creates
// the component; later calls return the same pointer. The tests compare that component's profile
// and port with fixed values, and its reference page with what it registers. The guard is shared
// between dedired(), which gives it the manager, and the global environment, which shuts it down
// after the last test.
quillon::ManagerGuard guard;

// Shuts the manager down once all tests have run.
class ManagerEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { guard.shutdown(); }
};

::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new ManagerEnvironment);

// The one DEDIRED of the test's manager.
RTC::RTObject_impl* dedired() {
  // The lambda runs once per process, so a null result is kept too and each test's ASSERT_NE then
  // fails. The profile's max_instance of 1 is why the tests share one component.
  static RTC::RTObject_impl* component = [] {
    // Static, so the folder object outlives this lambda and lasts while the manager runs.
    static qtest::TempDir dir;
    // Must precede init, as the manager takes its configuration path from this variable. setenv
    // copies the text, so the temporary string may go.
    setenv("RTC_MANAGER_CONFIG", qtest::writeRtcConf(dir, "").c_str(), 1);
    RTC::Manager* manager = quillon::ManagerGuard::init({"service_dedired_test"});
    manager->activateManager();
    guard.serve(*manager);
    // Registers the factory that createComponent looks up by name, so it has to come first.
    DEDIREDInit(manager);
    return manager->createComponent("DEDIRED");
  }();
  return component;
}

TEST(Dedired, OneInstanceWithItsProfileDefaultsAndPort) {
  ASSERT_NE(dedired(), nullptr);
  EXPECT_STREQ(dedired()->getInstanceName(), "DEDIRED0");
  coil::Properties& properties = dedired()->getProperties();
  struct Key { const char* key; const char* value; };
  const Key keys[] = {
      {"implementation_id", "DEDIRED"}, {"type_name", "DEDIRED"},
      {"description", "VREP Dynamic Simulator Interface RTC"}, {"version", "1.0.0"},
      {"vendor", "quillon-robotics.org"}, {"category", "Simulator"},
      {"activity_type", "PERIODIC"}, {"kind", "DataFlowComponent"}, {"max_instance", "1"},
      {"language", "C++"}, {"lang_type", "compile"}, {"conf.default.debug", "0"},
      {"conf.__widget__.debug", "text"}};
  // The property is a std::string, so this compares text, not pointers; the streamed key names the
  // entry that failed.
  for (const Key& k : keys) EXPECT_EQ(properties[k.key], k.value) << k.key;

  RTC::PortServiceList_var ports = dedired()->get_ports();
  servicetest::expectOnlySimulatorPort(ports.in());
}

// Its page, service/DEDIRED.md, lists the port and the parameter it registers.
TEST(Dedired, ReferencePageListsWhatItRegisters) {
  ASSERT_NE(dedired(), nullptr);
  const std::string page = qtest::sourceDir() + "/service/DEDIRED.md";
  EXPECT_TRUE(qtest::pageListsPorts(page, qtest::registeredPorts(dedired()->getObjRef())));
  const std::map<std::string, std::string> parameters = qtest::configurationSet(dedired()->getObjRef(), "default");
  std::set<std::string> names;
  for (const auto& parameter : parameters) names.insert(parameter.first);
  EXPECT_TRUE(qtest::pageListsParameters(page, names, parameters));
}

}  // namespace
