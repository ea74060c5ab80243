#pragma once
// Creating one component for one named scene object: look the object up,
// check what its kind needs, open its tube (tube-fed kinds), create the
// component in the manager and hand it to the holder. Host thread only.
// Each returns 0 when the component was created and handed over, else -1.
#include <string>
#include <vector>

int spawnRobot(const std::string& objectName, const std::string& argument);
int spawnRange(const std::string& objectName, const std::string& argument);
int spawnCamera(const std::string& objectName, const std::string& argument);
int spawnDepth(const std::string& objectName, const std::string& argument);
int spawnAccelerometer(const std::string& objectName, const std::string& argument);
int spawnGyro(const std::string& objectName, const std::string& argument);
int spawnObject(const std::string& objectName, const std::string& argument);

// Objects found below a parent, in depth-first pre-order.
struct FoundObjects {
  std::vector<int> handles;
  std::vector<std::string> names;
};

// Every object of the given type below parent (the parent itself excluded).
FoundObjects findChildrenOfType(int parent, int type);
