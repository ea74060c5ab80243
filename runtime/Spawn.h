#pragma once
// Creating one component for one named scene object: look the object up,
// check what its kind needs, open its tube (tube-fed kinds), create the
// component in the manager and hand it to the holder. Host thread only.
// Each returns 0 when the component was created and handed over, else -1.
#include <string>
#include <vector>

#include "base/ComponentKinds.h"

// The spawn of the kind's row, as its recipe says.
int spawnComponent(const quillon::ComponentKind& kind, const std::string& objectName, const std::string& argument);

// Each kind's own spawn function (spawnRobot, spawnRange, ...): spawnComponent
// with its row.
#define QUILLON_DECLARE_SPAWN(type, init, spawn, ...) \
  int spawn(const std::string& objectName, const std::string& argument);
QUILLON_COMPONENT_KINDS(QUILLON_DECLARE_SPAWN)
#undef QUILLON_DECLARE_SPAWN

// Objects found below a parent, in depth-first pre-order.
struct FoundObjects {
  std::vector<int> handles;
  std::vector<std::string> names;
};

// Every object of the given type below parent (the parent itself excluded).
FoundObjects findChildrenOfType(int parent, int type);
