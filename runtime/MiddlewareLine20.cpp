// OpenRTM-aist 2.0: the context class and its servant are sibling bases; its
// reference is handed out duplicated; the plug-in's tick-driven context is
// its own PassContext, which replaces the built-in "SynchExtTriggerEC" for
// components' own contexts (taken from the global context factory) and is
// given to createContext (which knows only registerECFactory's kinds); the
// manager ends through terminate() and join(), which deletes it. terminate()
// runs the manager's shutdown() on a thread of its own that catches nothing,
// so an unbind that fails there (a name removed by someone else, a naming
// service gone or silent) ends the process: the names are unbound first on
// the caller's thread, where the failure can be caught and reported.
#include "runtime/MiddlewareLine.h"

#include <rtm/RTC.h>
#include <rtm/ExtTrigExecutionContext.h>
#include <rtm/Manager.h>
#include <rtm/NamingManager.h>

#include <exception>
#include <vector>

#include "runtime/ContextRelease.h"
#include "runtime/PassContext.h"

namespace quillon {

namespace {

RTC::ExecutionContextBase* createTickDriven() { return newTickDrivenContext(); }

void deleteTickDriven(RTC::ExecutionContextBase* context) {
  releaseContext(context, RTC::Manager::instance().getPOA());
}

}  // namespace

const char* middlewareLine() { return "2.0"; }

RTC::ExecutionContextBase* newTickDrivenContext() { return new PassContext(); }

void registerTickDrivenContext(RTC::Manager& manager) {
  RTC::ExecutionContextFactory& factory = RTC::ExecutionContextFactory::instance();
  factory.removeFactory("SynchExtTriggerEC");
  factory.addFactory("SynchExtTriggerEC", coil::Creator<RTC::ExecutionContextBase, PassContext>,
                     coil::Destructor<RTC::ExecutionContextBase, PassContext>);
  manager.registerECFactory("SynchExtTriggerEC", createTickDriven, deleteTickDriven);
}

RTC::ExecutionContextService_ptr referenceOf(RTC::ExecutionContextBase* context) {
  return context->getObjRef();
}

PortableServer::ServantBase* servantOf(RTC::ExecutionContextBase* context) {
  return dynamic_cast<PortableServer::ServantBase*>(context);
}

bool waitsForTicks(RTC::ExecutionContextBase* context) {
  return dynamic_cast<RTC::ExtTrigExecutionContext*>(context) != nullptr;
}

std::vector<std::string> lineManagerOptions() { return {"-o", "manager.termination_waittime:0"}; }

void serveManager(RTC::Manager& manager, std::thread&) { manager.runManager(true); }

void endManager(RTC::Manager& manager) {
  std::exception_ptr failure;
  RTC::NamingManager* naming = manager.getNaming();
  if (naming != nullptr) {
    try {
      naming->unbindAll();
    } catch (...) {
      failure = std::current_exception();
      // As 1.1's shutdown() does, the first failed unbind ends the unbinding:
      // shutdown() is left no naming service to unbind on again. The naming
      // services' entries are owned by the manager, which ends with the process.
      std::vector<RTC::NamingService*> dropped;
      dropped.swap(naming->getNameServices());
    }
  }
  RTC::Manager::terminate();
  manager.join();
  if (failure) std::rethrow_exception(failure);
}

bool managerOutlivesItsEnd() { return false; }

}  // namespace quillon
