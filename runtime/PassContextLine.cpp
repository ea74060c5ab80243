// The part of the OpenRTM-aist 1.2 and 2.0 adapters that is the same on
// both: the context class and its servant are sibling bases; its reference
// is handed out duplicated; the plug-in's tick-driven context is its own
// PassContext, which replaces the built-in "SynchExtTriggerEC" for
// components' own contexts (taken from the global context factory) and is
// given to createContext (which knows only registerECFactory's kinds).
#include "runtime/PassContextLine.h"
#include "runtime/MiddlewareLine.h"

#include <rtm/RTC.h>
#include <rtm/ExtTrigExecutionContext.h>
#include <rtm/Manager.h>
#include <rtm/ManagerConfig.h>
#include <coil/Properties.h>

#include <string>
#include <vector>

#include "runtime/ContextRelease.h"
#include "runtime/PassContext.h"

namespace quillon {

namespace {

// Set by readGivenConfiguration, before the manager's init overwrites it.
std::string endpointsGiven;

RTC::ExecutionContextBase* createTickDriven() { return newTickDrivenContext(); }

void deleteTickDriven(RTC::ExecutionContextBase* context) {
  releaseContext(context, RTC::Manager::instance().getPOA());
}

}  // namespace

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

coil::Properties readGivenConfiguration(const std::vector<std::string>& args) {
  std::vector<std::string> copies(args);
  std::vector<char*> argv;
  for (std::string& arg : copies) argv.push_back(&arg[0]);
  argv.push_back(nullptr);
  coil::Properties config;
  RTC::ManagerConfig(static_cast<int>(copies.size()), argv.data()).configure(config);
  const coil::Properties* endpoints = config.findNode("corba.endpoints");
  endpointsGiven = endpoints == nullptr ? std::string() : endpoints->getValue();
  return config;
}

std::string givenEndpoints(const coil::Properties&) { return endpointsGiven; }

}  // namespace quillon
