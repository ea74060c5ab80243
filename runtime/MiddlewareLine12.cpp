// OpenRTM-aist 1.2: the context class and its servant are sibling bases; its
// reference is handed out duplicated; the plug-in's tick-driven context is
// its own PassContext, which replaces the built-in "SynchExtTriggerEC" for
// components' own contexts (taken from the global context factory) and is
// given to createContext (which knows only registerECFactory's kinds); the
// manager ends with shutdown().
#include "runtime/MiddlewareLine.h"

#include <rtm/RTC.h>
#include <rtm/ExtTrigExecutionContext.h>
#include <rtm/Manager.h>
#include <rtm/ManagerConfig.h>
#include <coil/Properties.h>

#include <string>

#include "runtime/ContextRelease.h"
#include "runtime/ManagerGuard.h"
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

const char* middlewareLine() { return "1.2"; }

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
  std::vector<std::string> copies(args);
  std::vector<char*> argv;
  for (std::string& arg : copies) argv.push_back(&arg[0]);
  argv.push_back(nullptr);
  coil::Properties config;
  RTC::ManagerConfig(static_cast<int>(copies.size()), argv.data()).configure(config);
  const coil::Properties* endpoints = config.findNode("corba.endpoints");
  endpointsGiven = endpoints == nullptr ? std::string() : endpoints->getValue();
  return {};
}

std::string givenEndpoints(const coil::Properties&) { return endpointsGiven; }

void serveManager(RTC::Manager& manager, std::thread& server) {
  // A reference of the thread's own: it may reach run() only after
  // shutdown() has released the manager's.
  CORBA::ORB_var orb = CORBA::ORB::_duplicate(manager.getORB());
  server = std::thread([orb, &manager] { serveThenJoin(orb.in(), manager); });
}

void endManager(RTC::Manager& manager) { manager.shutdown(); }

bool managerOutlivesItsEnd() { return true; }

}  // namespace quillon
