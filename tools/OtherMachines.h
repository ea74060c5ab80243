#pragma once
// Instance names of components that run on another machine: the middleware
// binds each machine's components in its own "<hostname>.host_cxt" context,
// and a tool looks in its own machine's first.
#include <string>
#include <vector>

#include "tools/PortSubscription.h"

namespace quillon {

// An instance name that several other machines' contexts hold.
class Ambiguous : public PortError {
 public:
  using PortError::PortError;
};

// Whether the text is an instance name ("RobotRTC0"), which the tools look
// up in this machine's context, rather than a path.
bool isInstanceName(const std::string& text);

// The path of the one other machine's context that holds instance when
// hostName's does not: "" when hostName's holds it or no other does;
// Ambiguous, listing them, when several do. Naming calls' CORBA system
// exceptions pass through.
std::string pathOnOtherMachine(Naming& naming, const std::string& instance, const std::string& hostName);

// The choice among the paths found (the contexts other than hostName's that
// hold instance): "" for none, the one path, or Ambiguous for several.
std::string choosePath(const std::string& instance, const std::string& hostName, const std::vector<std::string>& found);

// "RobotRTC0 is not in vm.host_cxt; using lab.host_cxt/RobotRTC0.rtc".
std::string otherMachineNote(const std::string& instance, const std::string& hostName, const std::string& path);

}  // namespace quillon
