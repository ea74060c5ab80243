#pragma once
// Runs the component manager on a thread of its own, so that the host
// thread never blocks on it: initialise, run the module initialisation it is
// given (registrations, the service component), serve, and finally shut down.
#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/ExtendedDataTypesSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>

#include <coil/Task.h>
#include <rtm/Manager.h>

#include <atomic>

namespace quillon {

// The component that offers the plug-in's service: registered after the
// component types, created once the context type is known.
struct ServiceComponent {
  RTC::ModuleInitProc registerType;
  const char* typeName;
};

// The module initialisation of the plug-in's manager, with the service that
// the plug-in hands over: registers the factories of the component types and
// of the service, the tick-driven context type, and creates the one service
// component. When that fails it prints "Component create failed." on standard
// error and aborts.
void initializeModule(RTC::Manager* manager, const ServiceComponent& service);

// Whether the plug-in's manager is up and serving: set once the runner's
// manager runs, cleared when the runner starts shutting it down. Code on the
// host thread that creates components checks it first, because
// RTC::Manager::instance() before the runner's init would create a manager
// there, without the runner's configuration.
bool managerRunning();
// Set by the runner; a test that runs a manager of its own sets it too.
void setManagerRunning(bool running);
// Whether the runner's manager is on its way up: from the runner's start
// until it runs or failed. Its DEDIRED is in the naming service before it
// takes spawns, so a spawn asked for meanwhile waits instead of failing.
bool managerStarting();

}  // namespace quillon

class ManagerRunner : public coil::Task {
 public:
  // initProc is given to the manager as its module initialisation.
  explicit ManagerRunner(RTC::ModuleInitProc initProc);
  ~ManagerRunner() override;
  // Starts the thread; returns 0 at once.
  int open(void* args = 0) override;
  int svc() override;

  // Sets the end flag and waits until the manager is shut down and the
  // thread has finished.
  void end();
  bool endRequested() const { return endFlag.load(); }

 private:
  std::atomic<bool> endFlag;
  RTC::Manager* manager;
  RTC::ModuleInitProc initProc;
};
