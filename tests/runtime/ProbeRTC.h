#pragma once
// A test-only component type that logs its callbacks ("<instance>:<callback>")
// and can be told through its createComponent argument to fail:
//   test.failFinalize=1  onFinalize returns RTC_ERROR (so exit() fails),
//   test.noContext=1     get_context answers nil and no own context is listed,
//   test.refuseAttach=1  attach_context raises (so add_component fails),
//   test.print=1         each logged callback is also printed as a line,
//   test.failExecute=1   onExecute returns RTC_ERROR (so its context puts it
//                        in error); a test may set it on the properties later.
#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/ExtendedDataTypesSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>

#include <rtm/DataFlowComponentBase.h>
#include <rtm/Manager.h>

#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "runtime/ThrowSpec.h"

namespace probe {

// Registers the probe factory under this type name (implementation_id and type_name).
void registerType(RTC::Manager* manager, const char* typeName);

// The callback log, shared by all probes.
std::vector<std::string> log();
void clearLog();
// The threads that ran a callback of any probe since the last clearLog(),
// onRateChanged (which is not logged) included.
std::set<std::thread::id> callbackThreads();
// Log lines of one instance.
std::vector<std::string> logOf(const std::string& instance);
int countOf(const std::string& instance, const std::string& callback);

class ProbeRTC : public RTC::DataFlowComponentBase {
 public:
  explicit ProbeRTC(RTC::Manager* manager);
  RTC::ExecutionContext_ptr get_context(RTC::UniqueId exec_handle) QUILLON_THROW_SPEC override;
  RTC::ExecutionContextList* get_owned_contexts() QUILLON_THROW_SPEC override;
  RTC::UniqueId attach_context(RTC::ExecutionContext_ptr exec_context) QUILLON_THROW_SPEC override;

 protected:
  RTC::ReturnCode_t onInitialize() override;
  RTC::ReturnCode_t onFinalize() override;
  RTC::ReturnCode_t onActivated(RTC::UniqueId) override;
  RTC::ReturnCode_t onDeactivated(RTC::UniqueId) override;
  RTC::ReturnCode_t onExecute(RTC::UniqueId) override;
  RTC::ReturnCode_t onReset(RTC::UniqueId) override;
  RTC::ReturnCode_t onShutdown(RTC::UniqueId) override;
  RTC::ReturnCode_t onRateChanged(RTC::UniqueId) override;

 private:
  void note(const char* callback);
  static void noteThread();
  bool flag(const char* key);
};

}  // namespace probe
