#include "runtime/ManagerRunner.h"

#include <rtm/RTC.h>
#include <rtm/RTObject.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "base/Output.h"
#include "components/ComponentProfile.h"
#include "runtime/CallTimeout.h"
#include "runtime/ManagerGuard.h"
#include "runtime/MiddlewareLine.h"
#include "runtime/OrbMessageLimit.h"
#include "runtime/PublishedAddress.h"
#include "runtime/ServiceComponent.h"

namespace {

const std::chrono::milliseconds endPoll(10);

std::atomic<bool> managerIsRunning(false);
std::atomic<bool> managerIsStarting(false);

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point begin) {
  return std::chrono::duration<double>(Clock::now() - begin).count();
}

// The manager contacts its naming services inside init() and binds and
// unbinds names inside its component creations and its shutdown, where the
// plug-in cannot see the call; an operation that waited as long as the call
// time-out did so on a naming service.
void reportNamingTimeout(const std::string& nameServers, const char* operation, Clock::time_point begin,
                         const char* consequence) {
  const double seconds = secondsSince(begin);
  if (!quillon::reachedCallTimeout(seconds, quillon::callTimeout())) return;
  quillon::printLine(std::string(" - ManagerRunner: ") +
                     quillon::namingTimeoutLine(operation, seconds, quillon::callTimeout(), nameServers,
                                                consequence));
}

// Peers reach the components only at the address their references publish,
// which the ORB chose at start: say it, and say when it was a guess among
// several interfaces.
void reportPublishedEndpoints(RTC::Manager& manager) {
  std::vector<RTC::RTObject_impl*> components = manager.getComponents();
  if (components.empty()) return;
  // The manager's own references, not duplicated: not to be released here.
  RTC::RTObject_ptr reference = components.front()->getObjRef();
  CORBA::String_var ior = manager.getORB()->object_to_string(reference);
  const std::vector<quillon::Endpoint> published = quillon::publishedEndpoints(ior.in());
  quillon::printLine(" - ManagerRunner: components publish " + quillon::endpointList(published));
  const coil::Properties& config = manager.getConfig();
  const std::string line = quillon::severalInterfacesLine(
      quillon::networkInterfaces(),
      quillon::endpointsChosen(quillon::givenEndpoints(config), config.getProperty("corba.endpoint"),
                               config.getProperty("corba.args")),
      published);
  if (!line.empty()) quillon::printLine(" - ManagerRunner: " + line);
}

}  // namespace

namespace quillon {

bool managerRunning() { return managerIsRunning.load(); }

bool managerStarting() { return managerIsStarting.load(); }

void setManagerRunning(bool running) { managerIsRunning = running; }

void initializeModule(RTC::Manager* manager, const ServiceComponent& service) {
#define QUILLON_REGISTER_COMPONENT_KIND(type, init, ...) init(manager);
  QUILLON_COMPONENT_KINDS(QUILLON_REGISTER_COMPONENT_KIND)
#undef QUILLON_REGISTER_COMPONENT_KIND
  service.registerType(manager);
  // Before any component is created: their contexts come from it.
  registerTickDrivenContext(*manager);
  RTC::RTObject_impl* created = manager->createComponent(service.typeName);
  if (created == nullptr) {
    std::cerr << "Component create failed." << std::endl;
    std::abort();
  }
  setServiceComponent(created->getObjRef());
}

}  // namespace quillon

ManagerRunner::ManagerRunner(RTC::ModuleInitProc initProc)
    : endFlag(false), manager(nullptr), initProc(initProc) {}

ManagerRunner::~ManagerRunner() {}

int ManagerRunner::open(void*) {
  quillon::printLine(" - Activating ManagerRunner");
  // The manager's ORB reads the environment on the new thread; setenv must
  // come before it, while no thread of the plug-in's reads the environment.
  quillon::raiseOrbMessageLimit();
  quillon::setDefaultCallTimeout();
  activate();
  return 0;
}

int ManagerRunner::svc() {
  // Shuts the manager down should anything below throw once it serves.
  quillon::ManagerGuard guard;
  managerIsStarting = true;
  try {
    quillon::printLine(" - ManagerRunner::svc() starts.");
    const Clock::time_point startBegin = Clock::now();
    manager = quillon::ManagerGuard::init({"vrep"});
    quillon::setCallTimeout(quillon::effectiveCallTimeout(manager->getConfig().getProperty("corba.args")));
    manager->setModuleInitProc(initProc);
    manager->activateManager();
    // Read now: the manager is gone after its shutdown on 2.0.
    const std::string nameServers = manager->getConfig().getProperty("corba.nameservers");
    reportNamingTimeout(nameServers, "starting the manager", startBegin,
                        "components may be missing there.");
    reportPublishedEndpoints(*manager);
    guard.serve(*manager);
    quillon::setManagerRunning(true);
    managerIsStarting = false;
    while (!endFlag.load()) std::this_thread::sleep_for(endPoll);
    quillon::setManagerRunning(false);
    quillon::setServiceComponent(RTC::RTObject::_nil());
    quillon::printLine(" - ManagerRunner::svc() ending.");
    manager->unloadAll();
    const Clock::time_point shutdownBegin = Clock::now();
    // The guard's thread is the second joiner that shutdown() waits for.
    const std::string failure = guard.shutdown();
    manager = nullptr;
    if (!failure.empty()) quillon::printLine(" - ManagerRunner: " + failure);
    reportNamingTimeout(nameServers, "shutting the manager down", shutdownBegin,
                        "names may be left bound there.");
    quillon::printLine(" - ManagerRunner::svc() ends.");
  } catch (const std::exception& e) {
    quillon::setManagerRunning(false);
    quillon::printLine(std::string(" - ManagerRunner::svc() failed: ") + e.what());
  } catch (...) {
    quillon::setManagerRunning(false);
    quillon::printLine(" - ManagerRunner::svc() failed.");
  }
  managerIsStarting = false;
  return 0;
}

void ManagerRunner::end() {
  endFlag = true;
  wait();
}
