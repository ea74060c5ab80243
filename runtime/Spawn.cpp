#include "runtime/Spawn.h"

#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/ExtendedDataTypesSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>

#include <rtm/Manager.h>
#include <rtm/RTObject.h>

#include <chrono>

#include "base/HostApi.h"
#include "base/Output.h"
#include "runtime/CallTimeout.h"
#include "runtime/ManagerRunner.h"
#include "runtime/RTCHolder.h"
#include "runtime/SpawnArgument.h"

namespace {

const int jointType = 1;
const int proximitySensorType = 5;
const int visionSensorType = 9;
const int tubeBufferSize = 4096;

// Prints the kind's first line and looks the object up; -1 (with the kind's
// handle line printed) when the host does not know it.
int lookUp(const char* firstLine, const char* handleLine, const std::string& name) {
  quillon::printLine(firstLine + name + ")");
  int handle = simGetObjectHandle(name.c_str());
  if (handle == -1) quillon::printLine(handleLine);
  return handle;
}

bool isVisionSensor(int handle, const std::string& name) {
  if (simGetObjectType(handle) == visionSensorType) return true;
  quillon::printLine(" --- Object " + name + "is not Vision Sensor Type.");
  return false;
}

// The tube's handle, or -1 (with its line printed) when it does not open.
int openTube(const std::string& tubeName, const std::string& name) {
  int tube = simTubeOpen(0, tubeName.c_str(), tubeBufferSize, 0);
  if (tube < 0) {
    quillon::printLine(" --- Can not open Communication Tube to " + name);
    return -1;
  }
  return tube;
}

// The created component of a spawn that the holder refused leaves again:
// nothing would ever drive it, kill it or unbind its name.
void exitRefused(RTC::RTObject_impl* component) {
  const std::string instance = component->getInstanceName();
  quillon::printLine(" --- RTCHolder refused " + instance + ". Exiting it.");
  try {
    RTC::ReturnCode_t result = component->getObjRef()->exit();
    if (result != RTC::RTC_OK)
      quillon::printLine(" --- " + instance + " exit returns " + std::to_string(static_cast<int>(result)));
  } catch (const CORBA::Exception& e) {
    quillon::printLine(" --- " + instance + " exit failed: " + e._name());
  } catch (...) {
    quillon::printLine(" --- " + instance + " exit failed.");
  }
}

// The tube of a spawn that made no component: no component owns it.
void closeUnowned(int tube) {
  if (tube >= 0) simTubeClose(tube);
}

// Creates the component and hands it to the holder under the object's name.
// A refused creation registers nothing. Until the runner's manager runs
// (a menu choice right after load), the manager is not touched at all. A
// created component owns its tube (-1: none) and closes it when it goes.
int createAndHold(const std::string& argument, const std::string& name, int tube) {
  if (!quillon::managerRunning()) {
    quillon::printLine(" --- RTC::Manager is not running yet. RTC not created.");
    closeUnowned(tube);
    return -1;
  }
  RTC::Manager& manager = RTC::Manager::instance();
  RTC::RTObject_impl* component = nullptr;
  const auto begin = std::chrono::steady_clock::now();
  try {
    component = manager.createComponent(argument.c_str());
  } catch (...) {
    component = nullptr;
  }
  if (component == nullptr) {
    quillon::printLine(" --- Failed to create RTC.");
    closeUnowned(tube);
    return -1;
  }
  // The registration in the naming services is the only call of the
  // creation that leaves the process; the manager keeps its failure to itself.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  if (quillon::reachedCallTimeout(seconds, quillon::callTimeout())) {
    const std::string missing = std::string(component->getInstanceName()) + " may be missing there.";
    quillon::printLine(" --- " + quillon::namingTimeoutLine("createComponent", seconds, quillon::callTimeout(),
                                                           manager.getConfig().getProperty("corba.nameservers"),
                                                           missing));
  }
  if (!rtcHolder().add(component->getObjRef(), name, nullptr)) {
    exitRefused(component);
    return -1;
  }
  return 0;
}

std::string objectName(int handle) {
  char* buffer = simGetObjectName(handle);
  if (buffer == nullptr) return std::string();
  std::string name(buffer);
  simReleaseBuffer(buffer);
  return name;
}

void collectChildren(int parent, int type, FoundObjects& found) {
  for (int index = 0;; ++index) {
    int child = simGetObjectChild(parent, index);
    if (child < 0) return;
    std::string name = objectName(child);
    if (simGetObjectType(child) == type) {
      found.handles.push_back(child);
      found.names.push_back(name);
    }
    collectChildren(child, type, found);
  }
}

}  // namespace

FoundObjects findChildrenOfType(int parent, int type) {
  FoundObjects found;
  collectChildren(parent, type, found);
  return found;
}

int spawnComponent(const quillon::ComponentKind& kind, const std::string& objectName, const std::string& argument) {
  using quillon::SpawnCheck;
  using quillon::SpawnTube;
  const quillon::SpawnRecipe& recipe = kind.spawn;
  const int handle = lookUp(recipe.firstLine, recipe.handleLine, objectName);
  if (handle == -1) return -1;
  // One component per object: a second one would be refused by the holder.
  if (rtcHolder().find(objectName) != nullptr) {
    quillon::printLine(" --- RTCHolder already holds an RTC for " + objectName + ". RTC not created.");
    return -1;
  }
  FoundObjects joints;
  switch (recipe.check) {
    case SpawnCheck::none:
      break;
    case SpawnCheck::visionSensor:
      if (!isVisionSensor(handle, objectName)) return -1;
      break;
    case SpawnCheck::oneProximitySensor:
      if (findChildrenOfType(handle, proximitySensorType).handles.size() != 1) {
        quillon::printLine(" --- Failed to get object handle.");
        return -1;
      }
      break;
    case SpawnCheck::joints:
      joints = findChildrenOfType(handle, jointType);
      quillon::printLine(" --- jointNames = " + quillon::joinNames(joints.names));
      quillon::printLine(" --- jointHandles = " + quillon::joinHandles(joints.handles));
      break;
  }
  int tube = -1;
  if (recipe.tube != SpawnTube::none) {
    // The host is asked for the suffix only where the tube's name carries it.
    const int suffix = recipe.tube == SpawnTube::textAndNameSuffix ? simGetNameSuffix(objectName.c_str()) : 0;
    tube = openTube(quillon::spawnTubeName(recipe, objectName, suffix), objectName);
    if (tube < 0) return -1;
  }
  return createAndHold(
      quillon::kindSpawnArgument(kind, objectName, handle, tube, joints.names, joints.handles, argument),
      objectName, tube);
}

#define QUILLON_DEFINE_SPAWN(type, init, spawn, ...)                                   \
  int spawn(const std::string& objectName, const std::string& argument) {             \
    return spawnComponent(*quillon::componentKindNamed(#type), objectName, argument); \
  }
QUILLON_COMPONENT_KINDS(QUILLON_DEFINE_SPAWN)
#undef QUILLON_DEFINE_SPAWN
