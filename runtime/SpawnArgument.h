#pragma once
// The argument string handed to the manager's createComponent for a spawned
// component: the type, the tick-driven context type, the kind's keys and the
// caller's argument, unescaped.
#include <string>
#include <vector>

#include "base/ComponentKinds.h"

namespace quillon {

// "<type>?exec_cxt.periodic.type=SynchExtTriggerEC&<pairs>&<argument>";
// pairs are key=value texts in order.
std::string spawnArgument(const std::string& type, const std::vector<std::string>& pairs,
                          const std::string& argument);

// Kinds that take the object's joints (RobotRTC): the object, its joints'
// names and handles.
std::string jointsSpawnArgument(const std::string& type, const std::string& name, int handle,
                                const std::vector<std::string>& jointNames, const std::vector<int>& jointHandles,
                                const std::string& argument);
// Tube-fed kinds (RangeRTC, AccelerometerRTC, GyroRTC): the object and its tube.
std::string tubeSpawnArgument(const std::string& type, const std::string& name, int handle, int tube,
                              const std::string& argument);
// The other kinds (CameraRTC, DepthRTC, ObjectRTC): the object alone.
std::string objectSpawnArgument(const std::string& type, const std::string& name, int handle,
                                const std::string& argument);

// The argument of the kind's spawn, by its recipe: the joints for a kind that
// takes them, the tube for a tube-fed kind (where `tube` is its handle), the
// object alone for the others.
std::string kindSpawnArgument(const ComponentKind& kind, const std::string& name, int handle, int tube,
                              const std::vector<std::string>& jointNames, const std::vector<int>& jointHandles,
                              const std::string& argument);

// Texts or integers joined by "," with no blanks.
std::string joinNames(const std::vector<std::string>& names);
std::string joinHandles(const std::vector<int>& handles);

// The name of the tube a recipe opens for the object, nameSuffix being the
// host's suffix of the object's name, written in decimal where the name
// carries it, a negative one included ("accelerometerData-1"); empty for a
// recipe without a tube.
std::string spawnTubeName(const SpawnRecipe& recipe, const std::string& objectName, int nameSuffix);

}  // namespace quillon
