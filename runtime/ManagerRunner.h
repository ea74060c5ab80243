#pragma once
// Runs the component manager on a thread of its own, so that the host
// thread never blocks on it: initialise, register the component and context
// factories, create DEDIRED, serve, and finally shut down.
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/ExtendedDataTypesSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>

#include <coil/Task.h>
#include <rtm/Manager.h>

#include <atomic>

// Registers the component types, the tick-driven context type and creates
// the one DEDIRED.
void moduleInit(RTC::Manager* manager);

class ManagerRunner : public coil::Task {
 public:
  // initProc is given to the manager as its module initialisation.
  explicit ManagerRunner(RTC::ModuleInitProc initProc = moduleInit);
  virtual ~ManagerRunner();
  // Starts the thread; returns 0 at once.
  virtual int open(void* args = 0);
  virtual int svc();

  // Sets the end flag and waits until the manager is shut down and the
  // thread has finished.
  void end();
  bool endRequested() const { return endFlag.load(); }

 private:
  std::atomic<bool> endFlag;
  RTC::Manager* manager;
  RTC::ModuleInitProc initProc;
};
