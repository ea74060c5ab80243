/*
 * Lists the components a simulator holds, finds one by the name a user gives, and prints them as a
 * table. listHeld gathers the rows in two passes: spawned components are picked out of the naming
 * service by kind and objectName, then the synchronised ones are asked of the simulator and looked
 * up one by one. findHeld, heldNames and heldText work on that finished list and make no remote
 * calls. A spawned component that fails to answer is dropped, while a synchronised one keeps its
 * row with "?" or a reason in it.
 */
#include "tools/HeldComponents.h"

#include <rtm/RTC.h>

#include <rtm/idl/SDOPackageSkel.h>

#include <algorithm>
#include <sstream>

#include "base/ComponentKinds.h"
#include "tools/ComponentNames.h"
#include "tools/PortSubscription.h"

namespace quillon {
namespace {

std::string directoryOf(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

bool spawnedKind(const std::string& typeName) {
  for (const ComponentKind& kind : componentKinds()) {
    if (typeName == kind.typeName) return true;
  }
  return false;
}

// The value of the component's active configuration set under key; "" when
// it has none.
std::string configurationValue(RTC::RTObject_ptr rtc, const char* key) {
  SDOPackage::Configuration_var configuration = rtc->get_configuration();
  SDOPackage::ConfigurationSet_var set = configuration->get_active_configuration_set();
  for (CORBA::ULong i = 0; i < set->configuration_data.length(); ++i) {
    if (std::string(set->configuration_data[i].name.in()) != key) continue;
    const char* value = nullptr;
    // The extraction succeeds only when the value holds a string. The pointer belongs to the
    // configuration set, so it is copied into the returned string before the set is released.
    if (set->configuration_data[i].value >>= value) return value;
  }
  return "";
}

std::string stateIn(const RTC::ExecutionContextList& contexts, RTC::RTObject_ptr rtc) {
  // A synchronised component's simulation context is the last it joined.
  for (CORBA::ULong i = contexts.length(); i > 0; --i) {
    // The index is unsigned, so the loop counts from length down to 1 and reads i - 1; nil entries
    // are passed over.
    if (!CORBA::is_nil(contexts[i - 1])) return stateWord(contexts[i - 1]->get_component_state(rtc));
  }
  return "?";
}

std::string pad(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

void describeComponent(RTC::RTObject_ptr rtc, HeldComponent& held) {
  RTC::ComponentProfile_var profile = rtc->get_component_profile();
  held.kind = profile->type_name.in();
  held.instance = profile->instance_name.in();
}

}  // namespace

std::string stateWord(RTC::LifeCycleState state) {
  switch (state) {
    case RTC::CREATED_STATE: return "created";
    case RTC::INACTIVE_STATE: return "inactive";
    case RTC::ACTIVE_STATE: return "active";
    case RTC::ERROR_STATE: return "error";
    default: break;
  }
  return "?";
}

std::string heldText(const std::vector<HeldComponent>& held) {
  if (held.empty()) return "The simulator holds no component.\n";
  const char* headings[] = {"KIND", "OBJECT", "INSTANCE", "NAMING PATH", "STATE", "SYNCHRONISED"};
  std::vector<std::vector<std::string>> rows;
  rows.push_back(std::vector<std::string>(std::begin(headings), std::end(headings)));
  for (const HeldComponent& h : held) {
    // Empty fields get a mark so that each row still shows a word in every column.
    rows.push_back({h.kind, h.object.empty() ? "-" : h.object, h.instance.empty() ? "?" : h.instance,
                    h.path.empty() ? "-" : h.path, h.state, h.synchronised ? "yes" : "no"});
  }
  std::vector<std::size_t> widths(rows[0].size(), 0);
  for (const auto& row : rows)
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  std::ostringstream text;
  for (const auto& row : rows) {
    std::string line;
    // The last column is not padded, so lines carry no trailing blanks; the others are two wider
    // than their longest cell.
    for (std::size_t i = 0; i < row.size(); ++i) line += i + 1 == row.size() ? row[i] : pad(row[i], widths[i] + 2);
    text << line << "\n";
  }
  return text.str();
}

const HeldComponent* findHeld(const std::vector<HeldComponent>& held, const std::string& name,
                              const std::string& hostName) {
  // A pass of its own over the whole list, so that the name the simulator uses wins over an
  // instance name or path that matches an earlier row.
  for (const HeldComponent& h : held) {
    if (h.holderName == name) return &h;
  }
  ComponentName given;
  const bool isName = parseComponentName(name, hostName, given);
  for (const HeldComponent& h : held) {
    // Compared as typed, before any reading as a path, so "CameraRTC0" is found in whatever
    // context it is bound.
    if (!h.instance.empty() && h.instance == name) return &h;
    if (!isName || h.path.empty()) continue;
    // A synchronised one's path carries its naming service: "ns/path".
    const std::string path = h.synchronised ? h.path.substr(h.path.find('/') + 1) : h.path;
    // For a synchronised one "lab:2809/pc.host_cxt/X.rtc" is compared as "pc.host_cxt/X.rtc",
    // since given.path carries no naming service either.
    if (path == given.path) return &h;
  }
  return nullptr;
}

std::string heldNames(const std::vector<HeldComponent>& held) {
  std::string text;
  for (const HeldComponent& h : held) {
    if (!text.empty()) text += ", ";
    text += h.holderName;
    if (!h.instance.empty() && h.instance != h.holderName) text += " (" + h.instance + ")";
  }
  return text;
}

std::vector<HeldComponent> listHeld(CORBA::ORB_ptr orb, qlv::Simulator_ptr simulator, const std::string& nameServer,
                                    const std::string& dediredPath, const std::vector<std::string>& kinds,
                                    bool synchronised) {
  std::vector<HeldComponent> held;
  Naming naming(orb, nameServer);
  const std::string directory = directoryOf(dediredPath);
  // The context is the directory without its closing '/': "pc.host_cxt/DEDIRED.rtc" gives
  // "pc.host_cxt/" and then "pc.host_cxt". Both are empty when dediredPath is at the root.
  const std::string context = directory.empty() ? "" : directory.substr(0, directory.size() - 1);
  for (const std::string& path : naming.componentPaths(context)) {
    // Keeps what is bound directly in that context, leaving out deeper paths and the simulator's
    // own component, before any remote call is spent on them.
    if (directoryOf(path) != directory || path == dediredPath) continue;
    try {
      RTC::RTObject_var rtc = naming.resolveComponent(path);
      HeldComponent h;
      describeComponent(rtc.in(), h);
      // The kind is checked before the configuration is read, so components of other types are
      // asked for their profile only.
      if (!spawnedKind(h.kind)) continue;
      if (!kinds.empty() && std::find(kinds.begin(), kinds.end(), h.kind) == kinds.end()) continue;
      h.object = configurationValue(rtc.in(), "objectName");
      // Without an objectName it is a component of the same type that was not spawned for a scene
      // object.
      if (h.object.empty()) continue;
      h.path = path;
      h.holderName = h.object;
      // A spawned component's state is read in a context it owns; a synchronised one's, further
      // down, in a context it takes part in.
      RTC::ExecutionContextList_var owned = rtc->get_owned_contexts();
      h.state = stateIn(owned.in(), rtc.in());
      // Added only after every call has succeeded, so an exception leaves no half-filled row
      // behind.
      held.push_back(h);
    } catch (const PortError&) {
      // Bound a moment ago, gone now: not held.
    } catch (const CORBA::SystemException&) {
      // A binding left by a process that ended, or one that does not answer.
    } catch (const CORBA::UserException&) {
      // No configuration to read: not one of the simulator's.
    }
  }
  if (!synchronised) return held;
  qlv::StringSeq_var synced;
  // When the simulator refuses, the spawned ones found so far are still returned.
  if (simulator->getSynchronizingRTCs(synced.out()) != qlv::RETVAL_OK) return held;
  for (CORBA::ULong i = 0; i < synced->length(); ++i) {
    HeldComponent h;
    h.holderName = h.path = synced[i].in();
    h.synchronised = true;
    // Set before the look-up, so whatever the calls below don't reach stays "?".
    h.kind = h.state = "?";
    const std::string::size_type slash = h.path.find('/');
    // The text up to the first '/' is the naming service and the rest the path on it:
    // "lab:2809/pc.host_cxt/X.rtc" splits into "lab:2809" and "pc.host_cxt/X.rtc". Without a '/'
    // nothing is looked up.
    if (slash != std::string::npos) {
      try {
        Naming there(orb, h.path.substr(0, slash));
        RTC::RTObject_var rtc = there.resolveComponent(h.path.substr(slash + 1));
        describeComponent(rtc.in(), h);
        RTC::ExecutionContextList_var joined = rtc->get_participating_contexts();
        h.state = stateIn(joined.in(), rtc.in());
      } catch (const PortError&) {
        h.state = "not in the naming service";
      } catch (const CORBA::Exception&) {
        // The kind and instance stay if the profile was read before the failure; only the state is
        // unknown.
        h.state = "?";
      }
    }
    // Outside the try, because the simulator holds this one whether or not it answers.
    held.push_back(h);
  }
  return held;
}

}  // namespace quillon
