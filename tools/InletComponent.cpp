#include "tools/InletComponent.h"

#include <rtm/RTC.h>

#include <rtm/Factory.h>

#include <chrono>
#include <thread>
#include <vector>

#include "runtime/OrbMessageLimit.h"

namespace quillon {

InletComponent::InletComponent(RTC::Manager* manager) : RTC::DataFlowComponentBase(manager) {}

bool InletComponent::attach(SampleInlet& inlet, const std::string& name) {
  return addInPort(name.c_str(), inlet.port());
}

void InletComponent::detach(SampleInlet& inlet) { removeInPort(inlet.port()); }

RTC::Manager* startToolManager(const std::string& program, ManagerGuard& guard) {
  // Images and point clouds exceed omniORB's default limit; corba.args in the
  // rtc.conf, the environment or omniORB.cfg may still set another. No thread
  // runs yet, so setenv is safe.
  raiseOrbMessageLimit();
  RTC::Manager* manager =
      ManagerGuard::init({program, "-o", "naming.enable:NO", "-o", "logger.enable:NO"});
  manager->activateManager();
  guard.serve(*manager);
  return manager;
}

InletComponent* createInletComponent(RTC::Manager& manager, const std::string& typeName,
                                     const std::string& description) {
  const std::vector<std::string> fields = {
      "implementation_id", typeName, "type_name", typeName, "description", description,
      "version", "1.0.0", "vendor", "quillon.dev", "category", "Tool",
      "activity_type", "PERIODIC", "kind", "DataFlowComponent", "max_instance", "1",
      "language", "C++", "lang_type", "compile"};
  // The table only borrows the characters held by fields, so fields must stay alive and unchanged
  // until the profile has been built.
  std::vector<const char*> table;
  for (const std::string& field : fields) table.push_back(field.c_str());
  table.push_back("");
  coil::Properties profile(table.data());
  manager.registerFactory(profile, RTC::Create<InletComponent>, RTC::Delete<InletComponent>);
  // A null from the manager stays null through the cast, which is how a refusal reaches the
  // caller.
  return dynamic_cast<InletComponent*>(manager.createComponent(typeName.c_str()));
}

void retireInletComponent(RTC::Manager& manager, InletComponent* component) {
  if (component == nullptr) return;
  const std::string name = component->getInstanceName();
  try {
    component->exit();
  } catch (...) {
    // Its context or servant went first (OBJECT_NOT_EXIST); the manager's
    // shutdown takes it down with the rest.
    return;
  }
  // The component may be gone from here on.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (manager.getComponent(name.c_str()) != nullptr && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

}  // namespace quillon
