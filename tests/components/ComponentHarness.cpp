/*
 * Runs one real middleware manager inside the test process and steps components by hand. The first
 * use of manager() builds it, and a googletest environment registered during static initialisation
 * ends it after the last test. Driven creates a component there and sends its lifecycle requests
 * through the component's own context, where tick() makes them take effect. Samples travel over
 * connections made by connectPorts, with doubles() and values() converting joint vectors at either
 * end.
 */
#include "tests/components/ComponentHarness.h"

#include <cstdlib>
#include <iostream>

#include <gtest/gtest.h>

#include "components/ComponentProfile.h"
#include "runtime/ManagerGuard.h"
#include "runtime/MiddlewareLine.h"
#include "tests/support/TestSupport.h"

namespace ctest {

namespace {

// Shuts the manager down once all tests have run.
class ManagerEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { guard.shutdown(); }
  quillon::ManagerGuard guard;
};

// Googletest takes ownership of the environment; this pointer only lets manager() reach its guard.
ManagerEnvironment* environment =
    static_cast<ManagerEnvironment*>(::testing::AddGlobalTestEnvironment(new ManagerEnvironment));

}  // namespace

RTC::Manager& manager() {
  // The static's initialiser runs once, so later calls return the same manager with its factories
  // already registered.
  static RTC::Manager* instance = [] {
    // Static as well, so that the directory outlives the initialiser that writes the configuration
    // into it.
    static qtest::TempDir dir;
    // A high rate keeps a deactivation request that nobody ticks short
    // (about 1000 polls of 10/rate seconds). The message limit is omniORB's
    // default whatever this machine's environment or omniORB.cfg say.
    const std::string conf = qtest::writeRtcConf(dir, "",
                                                 "exec_cxt.periodic.rate: 100000\n"
                                                 "corba.args: -ORBgiopMaxMsgSize 2097152\n");
    // Set before init, because the manager reads its configuration path from this variable; the 1
    // replaces a value inherited from the shell.
    setenv("RTC_MANAGER_CONFIG", conf.c_str(), 1);
    RTC::Manager* m = quillon::ManagerGuard::init({"components_test"});
    m->activateManager();
    // As the plug-in's module initialisation does, before any component.
    quillon::registerTickDrivenContext(*m);
    environment->guard.serve(*m);
// Each row of the table becomes one init(m) call; its remaining columns are swallowed by the
// variadic parameter.
#define QUILLON_REGISTER_COMPONENT_KIND(type, init, ...) init(m);
    QUILLON_COMPONENT_KINDS(QUILLON_REGISTER_COMPONENT_KIND)
#undef QUILLON_REGISTER_COMPONENT_KIND
    return m;
  }();
  return *instance;
}

// When creation fails, context_ stays nil, so a test has to check created() before it uses the
// other calls.
Driven::Driven(const std::string& argument) : rtc_(manager().createComponent(argument.c_str())) {
  if (rtc_ == 0) return;
  RTC::ExecutionContext_var context = rtc_->get_context(0);
  context_ = OpenRTM::ExtTrigExecutionContextService::_narrow(context);
}

Driven::~Driven() {
  if (rtc_ == 0) return;
  if (state() == RTC::ACTIVE_STATE) deactivate();
  try {
    rtc_->exit();
  } catch (...) {
  }
}

// Compares the tail including the dot: for "pose", "ObjectRTC0.pose" has 15 characters and the
// suffix 5, so the comparison starts at 10. A port called "xpose" does not match.
RTC::PortService_var Driven::port(const std::string& name) const {
  RTC::PortServiceList_var ports = rtc_->get_ports();
  for (CORBA::ULong i = 0; i < ports->length(); ++i) {
    RTC::PortProfile_var profile = ports[i]->get_port_profile();
    const std::string full(profile->name);
    const std::string suffix = "." + name;
    if (full.size() >= suffix.size() && full.compare(full.size() - suffix.size(), suffix.size(), suffix) == 0)
      return RTC::PortService::_duplicate(ports[i]);
  }
  return RTC::PortService::_nil();
}

RTC::ReturnCode_t Driven::activate() { return context_->activate_component(rtc_->getObjRef()); }

RTC::ReturnCode_t Driven::reset() { return context_->reset_component(rtc_->getObjRef()); }

void Driven::deactivate() {
  // The result is ignored since a timeout is expected here: at rate 100000 a poll lasts 0.1 ms, so
  // about 1000 of them cost 0.1 s.
  context_->deactivate_component(rtc_->getObjRef());
  context_->tick();
}

void Driven::tick() { context_->tick(); }

RTC::LifeCycleState Driven::state() { return context_->get_component_state(rtc_->getObjRef()); }

bool Driven::configure(const char* name, const char* value) {
  SDOPackage::Configuration_var configuration = rtc_->get_configuration();
  SDOPackage::ConfigurationSet values;
  values.id = CORBA::string_dup("default");
  values.description = CORBA::string_dup("");
  values.configuration_data.length(1);
  values.configuration_data[0].name = CORBA::string_dup(name);
  values.configuration_data[0].value <<= value;
  // The set is activated only if its values were accepted.
  return configuration->set_configuration_set_values(values) &&
         configuration->activate_configuration_set("default");
}

CapturedOutput::CapturedOutput() : previous_(std::cout.rdbuf(buffer_.rdbuf())) {}

// What was captured is passed on, so that captures nest.
CapturedOutput::~CapturedOutput() {
  // The old buffer goes back first; otherwise the text would be written into buffer_ again, and
  // std::cout would keep a pointer to a destroyed buffer.
  std::cout.rdbuf(previous_);
  std::cout << buffer_.str() << std::flush;
}

bool connectPorts(RTC::PortService_ptr out, RTC::PortService_ptr in, BufferLength length) {
  if (CORBA::is_nil(out) || CORBA::is_nil(in)) return false;
  RTC::ConnectorProfile profile;
  profile.name = CORBA::string_dup("test");
  profile.connector_id = CORBA::string_dup("");
  profile.ports.length(2);
  // The profile releases its references when it goes, so it gets duplicates and the caller keeps
  // its own.
  profile.ports[0] = RTC::PortService::_duplicate(out);
  profile.ports[1] = RTC::PortService::_duplicate(in);
  // The receiving buffer holds every sample of a burst of host steps (the
  // default keeps only the newest 8). The length comes last: PortsOwn
  // leaves it out.
  const char* settings[][2] = {{"dataport.interface_type", "corba_cdr"},
                               {"dataport.dataflow_type", "push"},
                               {"dataport.subscription_type", "flush"},
                               {"dataport.buffer.length", "256"}};
  // Four settings for Burst, three for PortsOwn, which drops the last row.
  const CORBA::ULong count = sizeof settings / sizeof settings[0] - (length == BufferLength::Burst ? 0 : 1);
  profile.properties.length(count);
  for (CORBA::ULong i = 0; i < count; ++i) {
    profile.properties[i].name = CORBA::string_dup(settings[i][0]);
    profile.properties[i].value <<= settings[i][1];
  }
  return out->connect(profile) == RTC::RTC_OK;
}

RTC::TimedDoubleSeq doubles(const std::vector<double>& values) {
  RTC::TimedDoubleSeq sample;
  sample.tm.sec = 0;
  sample.tm.nsec = 0;
  sample.data.length(static_cast<CORBA::ULong>(values.size()));
  for (std::size_t i = 0; i < values.size(); ++i) sample.data[static_cast<CORBA::ULong>(i)] = values[i];
  return sample;
}

std::vector<double> values(const RTC::TimedDoubleSeq& sample) {
  std::vector<double> result;
  for (CORBA::ULong i = 0; i < sample.data.length(); ++i) result.push_back(sample.data[i]);
  return result;
}

}  // namespace ctest
