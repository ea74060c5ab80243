/*
 * Finds a component by instance name in other machines' contexts when this machine's own does not
 * hold it. pathOnOtherMachine looks in the own context first, then collects each other context
 * that resolves the name, and leaves the decision to choosePath. One hit is used, none gives "",
 * and several throw Ambiguous, so a tool never picks a machine by chance.
 */
#include "tools/OtherMachines.h"

#include <rtm/RTC.h>

namespace quillon {

bool isInstanceName(const std::string& text) {
  const std::string suffix = ".rtc";
  return !text.empty() && text.find('/') == std::string::npos &&
         !(text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0);
}

std::string pathOnOtherMachine(Naming& naming, const std::string& instance, const std::string& hostName) {
  const std::string own = hostName + ".host_cxt";
  try {
    // Only the outcome matters here, not the reference. NotBound lets the search go on; it is
    // caught first because it is a PortError too, and any other PortError ends the search.
    RTC::RTObject_var here = naming.resolveComponent(own + "/" + instance + ".rtc");
    return "";
  } catch (const NotBound&) {
  } catch (const PortError&) {
    // Bound there but no component: the look-up there says so.
    return "";
  }
  std::vector<std::string> found;
  for (const std::string& context : naming.hostContexts()) {
    if (context == own) continue;
    const std::string path = context + "/" + instance + ".rtc";
    try {
      RTC::RTObject_var there = naming.resolveComponent(path);
      // Reached only when the path resolved to a component, so found holds no mere bindings.
      found.push_back(path);
    } catch (const PortError&) {
      // Not there (NotBound), or not a component: not this one.
    }
  }
  return choosePath(instance, hostName, found);
}

std::string choosePath(const std::string& instance, const std::string& hostName,
                       const std::vector<std::string>& found) {
  if (found.empty()) return "";
  if (found.size() == 1) return found[0];
  std::string listed;
  for (const std::string& path : found) listed += (listed.empty() ? "" : ", ") + path;
  // The message lists the full paths, since any of them can be typed in place of the instance
  // name.
  throw Ambiguous(instance + " is not in " + hostName +
                  ".host_cxt, and several machines' contexts hold one: " + listed + "; name the one meant by its path");
}

std::string otherMachineNote(const std::string& instance, const std::string& hostName, const std::string& path) {
  return instance + " is not in " + hostName + ".host_cxt; using " + path;
}

}  // namespace quillon
