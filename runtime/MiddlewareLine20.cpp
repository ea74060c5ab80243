// OpenRTM-aist 2.0: the context class and its servant are sibling bases; its
// reference is handed out duplicated; the plug-in's tick-driven context is
// its own PassContext, which replaces the built-in "SynchExtTriggerEC" for
// components' own contexts (taken from the global context factory) and is
// given to createContext (which knows only registerECFactory's kinds); the
// manager ends through terminate() and join(), which deletes it. terminate()
// runs the manager's shutdown() on a thread of its own that catches nothing,
// so an unbind that fails there (a name removed by someone else, a naming
// service gone or silent) ends the process: the names are unbound first on
// the caller's thread, where the failure can be caught and reported. Its
// built-in corba.args and corba.endpoints give way to 1.x's empty ones.
#include "runtime/MiddlewareLine.h"

#include <rtm/RTC.h>
#include <rtm/ExtTrigExecutionContext.h>
#include <rtm/Manager.h>
#include <rtm/ManagerConfig.h>
#include <rtm/NamingManager.h>
#include <coil/Properties.h>

#include <exception>
#include <string>
#include <vector>

#include "runtime/ContextRelease.h"
#include "runtime/PassContext.h"

namespace quillon {

namespace {

// Set by lineManagerOptions, before the manager's init overwrites it.
std::string endpointsGiven;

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

std::vector<std::string> lineManagerOptions(const std::vector<std::string>& args) {
  std::vector<std::string> options{"-o", "manager.termination_waittime:0"};
  std::vector<std::string> copies(args);
  std::vector<char*> argv;
  for (std::string& arg : copies) argv.push_back(&arg[0]);
  argv.push_back(nullptr);
  coil::Properties config;
  RTC::ManagerConfig(static_cast<int>(copies.size()), argv.data()).configure(config);
  // Only a value given in args or rtc.conf is kept; the built-in default is
  // replaced by 1.x's empty one.
  for (const char* key : {"corba.args", "corba.endpoints"}) {
    const coil::Properties* node = config.findNode(key);
    if (node == nullptr || std::string(node->getValue()).empty())
      options.insert(options.end(), {"-o", std::string(key) + ":"});
  }
  const coil::Properties* endpoints = config.findNode("corba.endpoints");
  endpointsGiven = endpoints == nullptr ? std::string() : endpoints->getValue();
  return options;
}

std::string givenEndpoints(const coil::Properties&) { return endpointsGiven; }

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
