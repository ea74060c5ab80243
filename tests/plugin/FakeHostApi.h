#pragma once
// In-process fake of the host API: points the plug-in's host pointers at
// functions that work on the state below and log every call.
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fakehost {

struct Object {
  std::string name;
  int type = 0;
  std::vector<int> children;
};

struct State {
  std::vector<std::string> calls;  // "name arg arg ..." in call order
  int errorReportMode = 3;
  int version = 30201;
  float simulationTime = 0.0f;
  float timeStep = 0.05f;
  int nextMenuHandle = 40;
  int nextDialogHandle = 0;
  std::map<int, int> dialogResults;         // missing: -1 (unknown handle)
  std::map<int, std::string> dialogInputs;  // missing: null input
  std::set<char*> outstandingBuffers;       // handed out, not yet released
  std::map<int, Object> objects;            // by handle
  std::map<std::string, int> nameSuffixes;  // missing: -1
  std::map<std::string, int> tubes;         // tube name -> handle; missing: opened as nextTube
  int nextTube = 500;
};

// Resets the state and installs the fake pointers.
State& install();
State& state();

// Adds an object; returns its handle. parent -1 adds it at the top.
int addObject(int handle, const std::string& name, int type, int parent = -1);

// Calls whose text starts with prefix.
std::vector<std::string> callsStartingWith(const std::string& prefix);

}  // namespace fakehost
