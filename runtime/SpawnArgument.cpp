/*
 * Builds the texts that spawnComponent needs for a new component: the tube's name first, then the
 * argument that createAndHold passes to the manager. kindSpawnArgument picks one of three builders
 * from the recipe; each lists its own keys and leaves the common frame to spawnArgument. The
 * functions keep no state and call neither the host nor the manager, so handles and suffixes must
 * be looked up beforehand.
 */
#include "runtime/SpawnArgument.h"

namespace quillon {

std::string spawnArgument(const std::string& type, const std::vector<std::string>& pairs,
                          const std::string& argument) {
  // The context type comes first and the caller's argument last, after the kind's own keys. An
  // empty argument still leaves its "&" at the end.
  std::string text = type + "?exec_cxt.periodic.type=SynchExtTriggerEC";
  for (const std::string& pair : pairs) text += "&" + pair;
  return text + "&" + argument;
}

std::string jointsSpawnArgument(const std::string& type, const std::string& name, int handle,
                                const std::vector<std::string>& jointNames, const std::vector<int>& jointHandles,
                                const std::string& argument) {
  // One joined text serves three keys. Names and handles must have the same order and length, as
  // collectChildren fills them, since only the position pairs a name with its handle.
  const std::string names = joinNames(jointNames);
  return spawnArgument(type,
                       {"conf.default.objectName=" + name, "conf.default.controlledJointNames=" + names,
                        "conf.default.observedJointNames=" + names, "conf.__innerparam.objectName=" + name,
                        "conf.__innerparam.objectHandle=" + std::to_string(handle),
                        "conf.__innerparam.allNames=" + names,
                        "conf.__innerparam.allHandles=" + joinHandles(jointHandles)},
                       argument);
}

std::string tubeSpawnArgument(const std::string& type, const std::string& name, int handle, int tube,
                              const std::string& argument) {
  // The bufSize text repeats tubeBufferSize from Spawn.cpp, the size the tube is opened with;
  // change both together.
  return spawnArgument(type,
                       {"conf.default.objectName=" + name, "conf.__innerparam.objectName=" + name,
                        "conf.__innerparam.objectHandle=" + std::to_string(handle),
                        "conf.__innerparam.tubeHandle=" + std::to_string(tube), "conf.__innerparam.bufSize=4096"},
                       argument);
}

std::string objectSpawnArgument(const std::string& type, const std::string& name, int handle,
                                const std::string& argument) {
  return spawnArgument(type,
                       {"conf.default.objectName=" + name, "conf.__innerparam.objectName=" + name,
                        "conf.__innerparam.objectHandle=" + std::to_string(handle)},
                       argument);
}

std::string kindSpawnArgument(const ComponentKind& kind, const std::string& name, int handle, int tube,
                              const std::vector<std::string>& jointNames, const std::vector<int>& jointHandles,
                              const std::string& argument) {
  // Joints are tested before the tube, so a recipe with both would get an argument without the
  // tube's handle.
  if (kind.spawn.check == SpawnCheck::joints)
    return jointsSpawnArgument(kind.typeName, name, handle, jointNames, jointHandles, argument);
  if (kind.spawn.tube != SpawnTube::none) return tubeSpawnArgument(kind.typeName, name, handle, tube, argument);
  return objectSpawnArgument(kind.typeName, name, handle, argument);
}

std::string joinNames(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    // The comma goes before each item but the first: {"a", "b"} gives "a,b", and an empty list
    // gives an empty text.
    if (i > 0) text += ",";
    text += names[i];
  }
  return text;
}

std::string joinHandles(const std::vector<int>& handles) {
  std::string text;
  for (size_t i = 0; i < handles.size(); ++i) {
    if (i > 0) text += ",";
    text += std::to_string(handles[i]);
  }
  return text;
}

std::string spawnTubeName(const SpawnRecipe& recipe, const std::string& objectName, int nameSuffix) {
  switch (recipe.tube) {
    case SpawnTube::objectNameAndText:
      // The suffix is not used here; spawnComponent passes 0 for it.
      return objectName + recipe.tubeText;
    case SpawnTube::textAndNameSuffix:
      return recipe.tubeText + std::to_string(nameSuffix);
    case SpawnTube::none:
      break;
  }
  return std::string();
}

}  // namespace quillon
