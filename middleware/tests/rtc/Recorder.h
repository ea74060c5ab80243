// A component that records its callbacks, for the conformance tests.
#pragma once

#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/DataFlowComponentBase.h>
#include <rtm/Manager.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace mwtest {

class Recorder : public RTC::DataFlowComponentBase {
 public:
  explicit Recorder(RTC::Manager* manager);
  ~Recorder() override;

  std::vector<std::string> events();
  void clearEvents();
  bool has(const std::string& event);

  // Results the next callbacks return (RTC_OK unless set).
  std::atomic<int> activatedResult{RTC::RTC_OK};
  std::atomic<int> executeResult{RTC::RTC_OK};
  std::atomic<int> stateUpdateResult{RTC::RTC_OK};
  std::atomic<int> resetResult{RTC::RTC_OK};
  std::atomic<int> finalizeResult{RTC::RTC_OK};
  std::atomic<bool> throwInExecute{false};

  double gain = 0.0;
  double gainInInitialize = -1.0;
  double gainInStartup = -1.0;

 protected:
  RTC::ReturnCode_t onInitialize() override;
  RTC::ReturnCode_t onFinalize() override;
  RTC::ReturnCode_t onStartup(RTC::UniqueId id) override;
  RTC::ReturnCode_t onShutdown(RTC::UniqueId id) override;
  RTC::ReturnCode_t onActivated(RTC::UniqueId id) override;
  RTC::ReturnCode_t onDeactivated(RTC::UniqueId id) override;
  RTC::ReturnCode_t onExecute(RTC::UniqueId id) override;
  RTC::ReturnCode_t onAborting(RTC::UniqueId id) override;
  RTC::ReturnCode_t onError(RTC::UniqueId id) override;
  RTC::ReturnCode_t onReset(RTC::UniqueId id) override;
  RTC::ReturnCode_t onStateUpdate(RTC::UniqueId id) override;
  RTC::ReturnCode_t onRateChanged(RTC::UniqueId id) override;

 private:
  void record(const std::string& event, RTC::UniqueId id);
  std::mutex mutex_;
  std::vector<std::string> events_;
};

// Registers "Recorder" (category "Test"); the profile also tries to set
// exec_cxt.periodic.rate to 30, which must have no effect.
void registerRecorder(RTC::Manager* manager);

// Instance names of Recorders whose destructor ran.
std::set<std::string> deletedRecorders();
bool waitDeleted(const std::string& name, double seconds);

// Optional line sink: every callback event, prefixed by the instance name.
void setEventPrinter(void (*printer)(const std::string& line));

}  // namespace mwtest
