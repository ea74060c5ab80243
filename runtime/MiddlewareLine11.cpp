// OpenRTM-aist 1.1 (and the bundled stand-in): the context class is the
// servant; its reference is lent; its tick-driven context is the plug-in's
// tick-driven context as it is; the manager ends with shutdown().
#include "runtime/MiddlewareLine.h"

#include <rtm/RTC.h>
#include <rtm/ExtTrigExecutionContext.h>
#include <rtm/Manager.h>
#include <rtm/OpenHRPExecutionContext.h>

#include "runtime/ContextRelease.h"
#include "runtime/ManagerGuard.h"

namespace quillon {

namespace {

RTC::ExecutionContextBase* createTickDriven() { return newTickDrivenContext(); }

void deleteTickDriven(RTC::ExecutionContextBase* context) {
  releaseContext(context, RTC::Manager::instance().getPOA());
}

}  // namespace

const char* middlewareLine() { return "1.1"; }

RTC::ExecutionContextBase* newTickDrivenContext() { return new RTC::OpenHRPExecutionContext(); }

void registerTickDrivenContext(RTC::Manager& manager) {
  // The manager has registered "SynchExtTriggerEC" itself, with the same
  // class: this registration is refused, and both ways give that class.
  manager.registerECFactory("SynchExtTriggerEC", createTickDriven, deleteTickDriven);
}

RTC::ExecutionContextService_ptr referenceOf(RTC::ExecutionContextBase* context) {
  return RTC::ExecutionContextService::_duplicate(context->getObjRef());
}

PortableServer::ServantBase* servantOf(RTC::ExecutionContextBase* context) { return context; }

bool waitsForTicks(RTC::ExecutionContextBase* context) {
  return dynamic_cast<RTC::ExtTrigExecutionContext*>(context) != nullptr;
}

std::vector<std::string> lineManagerOptions(const std::vector<std::string>&) { return {}; }

std::string givenEndpoints(const coil::Properties& config) { return config.getProperty("corba.endpoints"); }

void serveManager(RTC::Manager& manager, std::thread& server) {
  // A reference of the thread's own: it may reach run() only after
  // shutdown() has released the manager's.
  CORBA::ORB_var orb = CORBA::ORB::_duplicate(manager.getORB());
  server = std::thread([orb, &manager] { serveThenJoin(orb.in(), manager); });
}

void endManager(RTC::Manager& manager) { manager.shutdown(); }

bool managerOutlivesItsEnd() { return true; }

}  // namespace quillon
