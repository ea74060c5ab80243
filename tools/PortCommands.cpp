/*
 * Carries out the commands ports, connect and disconnect on the ports of running components.
 * parsePortCommand first turns the arguments into a PortCommand without touching the network;
 * runPortCommand then runs it through execute, which resolves the components, reads their ports
 * and prints the result. Failures below execute travel as a thrown Told, which holds the exit
 * code, the message and whether another look may help. runPortCommand alone catches it, and either
 * tries again until the wait is over or prints it. Everything that changes a connection comes
 * after the checks that could refuse it.
 */
#include "tools/PortCommands.h"

#include <rtm/RTC.h>

#include <rtm/NVUtil.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <sstream>

#include "runtime/PublishedAddress.h"
#include "tools/ArgumentNumbers.h"
#include "tools/CallTimeout.h"
#include "tools/CommandLine.h"
#include "tools/OtherMachines.h"

namespace quillon {
namespace {

// The repository id's type name ("TimedDoubleSeq" of
// "IDL:RTC/TimedDoubleSeq:1.0"), or the text itself when it is not one.
std::string typeName(const std::string& dataType) {
  std::string name = dataType;
  if (name.compare(0, 4, "IDL:") == 0) {
    // Cuts "IDL:" and the version: "IDL:RTC/TimedDoubleSeq:1.0" becomes "RTC/TimedDoubleSeq", and
    // the last step keeps "TimedDoubleSeq".
    name = name.substr(4, name.rfind(':') - 4);
  }
  // The colon is a separator too, so "RTC::TimedDoubleSeq" also ends as "TimedDoubleSeq".
  const std::string::size_type slash = name.find_last_of("/:");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

bool isRepositoryId(const std::string& dataType) { return dataType.compare(0, 4, "IDL:") == 0; }

const char* direction(PortKind kind) {
  switch (kind) {
    case PortKind::DataIn: return "in";
    case PortKind::DataOut: return "out";
    case PortKind::Service: return "service";
    case PortKind::Other: break;
  }
  return "other";
}

// Worded to follow "is" in connectionRefusal's messages.
std::string kindWords(PortKind kind) {
  switch (kind) {
    case PortKind::DataIn: return "an input port";
    case PortKind::DataOut: return "an output port";
    case PortKind::Service: return "a service port";
    case PortKind::Other: break;
  }
  return "not a data port";
}

std::string pad(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// A failure told in one line: exit code 1, or 3 when the naming service did
// not answer; `again` when looking once more may find what was missing.
struct Told {
  int code;
  std::string text;
  bool again;
};

std::unique_ptr<Naming> reachNaming(CORBA::ORB_ptr orb, const std::string& nameServer, double timeout) {
  try {
    return std::unique_ptr<Naming>(new Naming(orb, nameServer));
  } catch (const PortError& e) {
    throw Told{3, e.what(), true};
  } catch (const CORBA::SystemException& e) {
    throw Told{3, "the naming service at " + nameServer + " " + callFailure(e, timeout), true};
  }
}

// The naming services the command's names lead to: the tool's own, and
// those that rtshell paths name, each reached when first needed.
class Namings {
 public:
  Namings(CORBA::ORB_ptr orb, const std::string& own, double timeout) : orb_(orb), own_(own), timeout_(timeout) {}
  Naming& at(const std::string& server) {
    const std::string address = server.empty() ? own_ : server;
    // Looking the address up makes an empty entry. If reachNaming throws, the entry stays empty
    // and the next call tries again. The Naming itself is on the heap, so references handed out
    // earlier stay good while the map grows.
    std::unique_ptr<Naming>& naming = reached_[address];
    if (!naming) naming = reachNaming(orb_, address, timeout_);
    return *naming;
  }

 private:
  // Borrowed, not duplicated: the caller's ORB must outlive this object.
  CORBA::ORB_ptr orb_;
  std::string own_;
  double timeout_;
  std::map<std::string, std::unique_ptr<Naming>> reached_;
};

// A name ending in ".rtc" is a path from the naming root; say so when a user
// who meant the instance name finds nothing there.
std::string rootPathHint(const std::string& path) {
  if (path.find('/') != std::string::npos || path.size() <= 4) return "";
  return " (a name ending in .rtc is a naming path from the root; for the instance name write " +
         path.substr(0, path.size() - 4) + ")";
}

// The caller owns the reference returned and keeps it in an RTObject_var. The catch order matters,
// as NotBound is also a PortError: a missing name may still appear and is worth another look,
// while a binding that is no component is not.
RTC::RTObject_ptr resolve(Naming& naming, const std::string& path, double timeout) {
  try {
    return naming.resolveComponent(path);
  } catch (const NotBound& e) {
    throw Told{1, e.what() + rootPathHint(path), true};
  } catch (const PortError& e) {
    throw Told{1, e.what(), false};
  } catch (const CORBA::SystemException& e) {
    throw Told{3, "the naming service at " + naming.address() + " " + callFailure(e, timeout) + " looking up " + path,
               true};
  }
}

// An instance name that is not in this machine's context may be another
// machine's component: the one found there is used, and named on err.
void locate(Naming& naming, const std::string& given, const std::string& hostName, std::string& path,
            double timeout, std::ostream& err) {
  // A path says where the component is, so it is taken as it stands.
  if (!isInstanceName(given)) return;
  try {
    const std::string other = pathOnOtherMachine(naming, given, hostName);
    // Empty when this machine's context holds the name or when no context does; path then stays
    // the default one, and resolving it gives the usual result or error.
    if (other.empty()) return;
    err << "quillon: " << otherMachineNote(given, hostName, other) << "\n";
    path = other;
  } catch (const PortError& e) {
    // Several machines holding the name is for the user to settle, so it is not looked up again.
    throw Told{1, e.what(), false};
  } catch (const CORBA::SystemException& e) {
    throw Told{3, "the naming service at " + naming.address() + " " + callFailure(e, timeout) + " looking up " + given,
               true};
  }
}

// Runs calls to the component at path; their failures name it. A look-up
// that failed may be made again: the path may be bound anew to a component
// that answers (a stale binding of a process that ended, rebound by the
// next); a change to a connection is not repeated.
enum class Call { LookUp, Change };

// The first call on a component found in the naming service names the
// address its reference publishes when that is why it cannot be reached.
template <class Calls>
auto onComponent(const std::string& path, double timeout, Call call, Calls calls,
                 CORBA::Object_ptr found = CORBA::Object::_nil()) -> decltype(calls()) {
  // The calls run inside this try, so a failing remote call turns into a Told naming the path.
  // Only system exceptions are caught; others pass through.
  try {
    return calls();
  } catch (const CORBA::SystemException& e) {
    const std::string why = explainUnreachable(found, e, "the corba.endpoints of its process");
    // A change that failed may still have taken effect before its answer was lost, so only
    // look-ups are marked for another try.
    throw Told{1, path + " " + callFailure(e, timeout) + (why.empty() ? "" : ": " + why), call == Call::LookUp};
  }
}

// The endpoint is changed in place: when locate finds the component on another machine,
// endpoint.path becomes that path, and the caller's later calls and messages use it.
Port findPort(Namings& namings, PortEndpoint& endpoint, const std::string& hostName, double timeout,
              std::ostream& err) {
  // An rtshell path names its naming service and is a path already, so only names on the tool's
  // own service are looked for elsewhere.
  if (endpoint.nameServer.empty())
    locate(namings.at(endpoint.nameServer), endpoint.component, hostName, endpoint.path, timeout, err);
  RTC::RTObject_var rtc = resolve(namings.at(endpoint.nameServer), endpoint.path, timeout);
  const std::vector<Port> ports =
      onComponent(endpoint.path, timeout, Call::LookUp, [&] { return componentPorts(rtc.in()); }, rtc.in());
  std::string names;
  for (const Port& port : ports) {
    // Names are gathered as the search goes, so that the error can list what the component does
    // have.
    if (namesPort(port.info.fullName, endpoint.port)) return port;
    names += (names.empty() ? "" : ", ") + port.info.name;
  }
  // The component answered and lacks the port, so looking again is not asked for.
  throw Told{1,
             endpoint.path + " has no port " + endpoint.port +
                 (ports.empty() ? " (it has no ports)" : "; its ports: " + names),
             false};
}

// The ids of the connections of port a that b is part of.
std::vector<std::string> connectorsBetween(const Port& a, const Port& b, const std::string& path, double timeout) {
  RTC::ConnectorProfileList_var profiles =
      onComponent(path, timeout, Call::LookUp, [&] { return a.ref->get_connector_profiles(); });
  std::vector<std::string> ids;
  for (CORBA::ULong i = 0; i < profiles->length(); ++i) {
    const RTC::ConnectorProfile& profile = profiles[i];
    for (CORBA::ULong j = 0; j < profile.ports.length(); ++j) {
      // The references are compared by equivalence, since the profile holds its own copies of
      // them. The break keeps an id from being listed twice.
      if (!CORBA::is_nil(profile.ports[j]) && profile.ports[j]->_is_equivalent(b.ref.in())) {
        ids.push_back(profile.connector_id.in());
        break;
      }
    }
  }
  return ids;
}

// The peer port as the commands take it: its component by the shortest
// name that leads to it (the instance name when it is in the default
// context), or by instance name when none of the likely paths does.
std::string peerText(const RTC::PortProfile& peer, Naming& naming, const std::string& path,
                     const std::string& hostName) {
  const std::string full = peer.name.in();
  const std::string::size_type dot = full.find('.');
  // Without an instance prefix or an owner to compare with, no path can be confirmed, so the
  // profile's own name is used.
  if (dot == std::string::npos || CORBA::is_nil(peer.owner)) return endpointText(full);
  const std::string instance = full.substr(0, dot);
  for (const std::string& candidate : likelyPaths(instance, path, hostName)) {
    try {
      RTC::RTObject_var there = naming.resolveComponent(candidate);
      // Being bound under the right name is not enough: another component may carry the same
      // instance name, so the owner must be the same object. For "CameraRTC0.image" found at
      // "pc.host_cxt/CameraRTC0.rtc" on host pc this gives "CameraRTC0:image".
      if (there->_is_equivalent(peer.owner)) return shortestName(candidate, hostName) + ":" + full.substr(dot + 1);
    } catch (const PortError&) {
    } catch (const CORBA::SystemException&) {
      // Not there, or not answering: try the next.
    }
  }
  return endpointText(full);
}

PortListing listPort(const Port& port, Naming& naming, const std::string& path, const std::string& hostName,
                     double timeout) {
  PortListing listing;
  listing.info = port.info;
  // Saves a remote call for a port that reported no connections.
  if (port.info.connections == 0) return listing;
  RTC::ConnectorProfileList_var profiles =
      onComponent(path, timeout, Call::LookUp, [&] { return port.ref->get_connector_profiles(); });
  for (CORBA::ULong i = 0; i < profiles->length(); ++i) {
    const RTC::ConnectorProfile& profile = profiles[i];
    ConnectionListing connection;
    connection.id = profile.connector_id.in();
    coil::Properties props = NVUtil::toProperties(profile.properties);
    connection.subscription = props.getProperty("dataport.subscription_type");
    connection.bufferLength = props.getProperty("dataport.buffer.length");
    for (CORBA::ULong j = 0; j < profile.ports.length(); ++j) {
      // A connector lists all the ports it joins, this one included; only the others are peers.
      if (CORBA::is_nil(profile.ports[j]) || profile.ports[j]->_is_equivalent(port.ref.in())) continue;
      try {
        RTC::PortProfile_var peer = profile.ports[j]->get_port_profile();
        connection.peers.push_back(peerText(peer.in(), naming, path, hostName));
      } catch (const CORBA::SystemException&) {
        // A peer that does not answer is shown as "?" and does not end the listing.
        connection.peers.push_back("?");
      }
    }
    listing.connections.push_back(connection);
  }
  // The profiles were read after port.info and the count may have changed since, so the heading
  // takes the number of rows really listed.
  listing.info.connections = profiles->length();
  return listing;
}

// "periodic, buffer 4, push_rate 10": what the connection was made with,
// beyond the properties every connection has.
std::string connectionSettings(const RTC::ConnectorProfile& profile) {
  coil::Properties props = NVUtil::toProperties(profile.properties);
  std::string text = props.getProperty("dataport.subscription_type");
  const char* shown[][2] = {{"dataport.buffer.length", "buffer"},
                            {"dataport.publisher.push_policy", "push_policy"},
                            {"dataport.publisher.push_rate", "push_rate"},
                            {"dataport.publisher.skip_count", "skip_count"},
                            {"dataport.buffer.write.full_policy", "write.full_policy"},
                            {"dataport.buffer.read.empty_policy", "read.empty_policy"}};
  for (const auto& key : shown) {
    const std::string value = props.getProperty(key[0]);
    // Properties that are not set are left out, so the text holds only what this profile carries.
    if (!value.empty()) text += std::string(", ") + key[1] + " " + value;
  }
  return text;
}

int execute(Namings& namings, const PortCommand& command, double timeout, std::ostream& out, std::ostream& err) {
  if (command.name == "ports") {
    // A copy, because locate may replace the path while the command must stay as parsed for the
    // next try.
    std::string path = command.component.path;
    if (command.component.nameServer.empty())
      locate(namings.at(""), command.component.text, command.hostName, path, timeout, err);
    RTC::RTObject_var rtc = resolve(namings.at(command.component.nameServer), path, timeout);
    const std::vector<Port> ports =
        onComponent(path, timeout, Call::LookUp, [&] { return componentPorts(rtc.in()); }, rtc.in());
    std::vector<PortListing> listings;
    Naming& naming = namings.at(command.component.nameServer);
    // All ports are listed before anything is printed, so a failure halfway leaves no partial
    // table on out when the command is run again.
    for (const Port& port : ports) listings.push_back(listPort(port, naming, path, command.hostName, timeout));
    out << portsText(path, listings);
    return 0;
  }
  // Copies again: findPort may change their paths, and a further try must start from the names as
  // parsed.
  PortEndpoint first = command.endpoints[0];
  PortEndpoint second = command.endpoints[1];
  const Port a = findPort(namings, first, command.hostName, timeout, err);
  const Port b = findPort(namings, second, command.hostName, timeout, err);
  if (command.name == "connect") {
    // Kinds and types are checked for connect only; disconnect takes the two ports in either
    // order.
    const std::string refusal = connectionRefusal(first.text, a.info, second.text, b.info);
    if (!refusal.empty()) throw Told{1, refusal, false};
  }
  // Asked of the first port alone. Connect needs this list to be empty, disconnect needs it not to
  // be.
  const std::vector<std::string> ids = connectorsBetween(a, b, first.path, timeout);
  if (command.name == "connect") {
    if (!ids.empty())
      throw Told{1,
                 first.text + " and " + second.text + " are connected already (connector " + ids[0] +
                     "): a second connection would deliver every sample twice",
                 false};
    // Either port may leave its type open; the other's is then used, and the text is empty only
    // when both do.
    const std::string dataType = a.info.dataType.empty() ? b.info.dataType : a.info.dataType;
    RTC::ConnectorProfile profile =
        connectorProfile(a.info.fullName + "_" + b.info.fullName, a.ref.in(), b.ref.in(), dataType,
                         command.subscription);
    // Marked as a change, so a failure is reported at once and never leads to a second connect.
    const RTC::ReturnCode_t result =
        onComponent(first.path, timeout, Call::Change, [&] { return connectPorts(profile); });
    if (result != RTC::RTC_OK)
      throw Told{1, "the middleware refused to connect " + first.text + " to " + second.text + " (" +
                        returnCodeName(result) + ")",
                 false};
    // Read from the profile after the call, so the line shows the settings and connector id it
    // holds by then.
    out << "Connected " << first.text << " to " << second.text << " (" << connectionSettings(profile)
        << ", connector " << profile.connector_id.in() << ").\n";
    return 0;
  }
  if (ids.empty()) throw Told{1, first.text + " and " + second.text + " are not connected", false};
  // Every connection between the two is ended. A refusal stops the loop, and those ended before it
  // stay ended.
  for (const std::string& id : ids) {
    const RTC::ReturnCode_t result =
        onComponent(first.path, timeout, Call::Change, [&] { return a.ref->disconnect(id.c_str()); });
    if (result != RTC::RTC_OK)
      throw Told{1, "the middleware refused to disconnect " + first.text + " from " + second.text + " (" +
                        returnCodeName(result) + ")",
                 false};
  }
  out << "Disconnected " << first.text << " from " << second.text;
  if (ids.size() > 1) out << " (" << ids.size() << " connections)";
  out << ".\n";
  return 0;
}

}  // namespace

bool isPortCommand(const std::string& name) {
  return name == "ports" || name == "connect" || name == "disconnect";
}

std::string parsePortCommand(const std::string& name, const std::vector<std::string>& arguments,
                             const std::string& hostName, PortCommand& command) {
  // Starts afresh, so that nothing of an earlier parse remains in a PortCommand used again.
  command = PortCommand();
  command.name = name;
  command.hostName = hostName;
  // Stays empty for ports and disconnect, which take no options of their own.
  std::vector<OptionSpec> options;
  if (name == "connect") {
    // The handlers below write straight into the command through this reference; they live no
    // longer than this call.
    Subscription& subscription = command.subscription;
    options = {
        {"--subscription", nullptr, true,
         [&subscription](const std::string& value) -> std::string {
           if (value != "flush" && value != "new" && value != "periodic")
             return "--subscription takes flush, new or periodic, not '" + value + "'";
           subscription.type = value;
           return "";
         }},
        {"--buffer", nullptr, true,
         [&subscription](const std::string& value) -> std::string {
           double length = 0;
           // The lower bound of 1 refuses a buffer of 0 samples.
           if (!parseWholeNumber(value, 1, length))
             return "--buffer takes a whole number of samples from 1, not '" + value + "'";
           subscription.bufferLength = static_cast<long>(length);
           return "";
         }},
        {"--property", "-p", true,
         [&subscription](const std::string& value) -> std::string {
           const std::string::size_type equals = value.find('=');
           // Splits at the first '=', so the value may hold more of them: "a=b=c" sets "a" to
           // "b=c". An empty value is taken, an empty key is not.
           if (equals == std::string::npos || equals == 0)
             return "--property takes KEY=VALUE, not '" + value + "'";
           subscription.properties.emplace_back(value.substr(0, equals), value.substr(equals + 1));
           return "";
         }},
    };
  }
  const CommandLine line = parseCommandLine(arguments, options);
  // The prefix is 15 characters long. Only this error gets the command's name added, since an
  // option unknown to one command may belong to another.
  if (!line.error.empty())
    return line.error.compare(0, 15, "unknown option ") == 0 ? line.error + " for " + name : line.error;
  const std::vector<std::string>& positional = line.positional;
  PortEndpoint endpoint;
  if (name == "ports") {
    if (positional.size() != 1) return "ports takes one COMPONENT";
    // Must come before parseComponentName, which would take "CameraRTC0:image" for an instance
    // name. A naming service's port does no harm: in "/lab:2809/X.rtc" a '/' follows the last
    // colon, so it is no endpoint.
    if (parsePortEndpoint(positional[0], hostName, endpoint))
      return "ports takes a COMPONENT, not COMPONENT:PORT: " + positional[0];
    if (!parseComponentName(positional[0], hostName, command.component))
      return "not a COMPONENT: '" + positional[0] + "'";
    return "";
  }
  // execute reads endpoints[0] and endpoints[1] without checking, and relies on exactly two being
  // stored here.
  if (positional.size() != 2) return name + " takes OUT_COMPONENT:PORT IN_COMPONENT:PORT";
  for (const std::string& text : positional) {
    // One endpoint serves for both texts, as a successful parse sets every field.
    if (!parsePortEndpoint(text, hostName, endpoint)) return "not COMPONENT:PORT: " + text;
    command.endpoints.push_back(endpoint);
  }
  return "";
}

bool sameDataType(const std::string& a, const std::string& b) {
  // Two full ids must agree in module and version as well. If either is a plain name, only the
  // type names are compared, so "TimedDoubleSeq" matches "IDL:RTC/TimedDoubleSeq:1.0".
  if (isRepositoryId(a) && isRepositoryId(b)) return a == b;
  return typeName(a) == typeName(b);
}

std::string connectionRefusal(const std::string& outText, const PortInfo& out, const std::string& inText,
                              const PortInfo& in) {
  // The first port is checked first, so with the two swapped the message tells the order that
  // connect expects.
  if (out.kind != PortKind::DataOut)
    return outText + " is " + kindWords(out.kind) + ": connect takes an output port, then an input port";
  if (in.kind != PortKind::DataIn)
    return inText + " is " + kindWords(in.kind) + " where an input port is needed";
  // A port that tells no type is not refused here; the middleware has the last word when
  // connecting.
  if (!out.dataType.empty() && !in.dataType.empty() && !sameDataType(out.dataType, in.dataType))
    return outText + " carries " + out.dataType + " but " + inText + " takes " + in.dataType;
  return "";
}

std::string portsText(const std::string& path, const std::vector<PortListing>& ports) {
  std::ostringstream text;
  text << path << "\n";
  if (ports.empty()) text << "  (no ports)\n";
  // The type column starts at 1, the width of the "-" shown for a port without a type.
  std::size_t nameWidth = 0, typeWidth = 1;
  for (const PortListing& port : ports) {
    nameWidth = std::max(nameWidth, port.info.name.size());
    typeWidth = std::max(typeWidth, port.info.dataType.size());
  }
  for (const PortListing& port : ports) {
    const CORBA::ULong n = port.info.connections;
    // The direction column is 7 wide, the length of "service", the longest word direction returns.
    text << "  " << pad(port.info.name, nameWidth) << "  " << pad(direction(port.info.kind), 7) << "  "
         << pad(port.info.dataType.empty() ? "-" : port.info.dataType, typeWidth) << "  "
         << (n == 0 ? std::string("no connections") : std::to_string(n) + (n == 1 ? " connection" : " connections"))
         << "\n";
    const char* towards = port.info.kind == PortKind::DataIn    ? "from"
                          : port.info.kind == PortKind::DataOut ? "to"
                                                                : "with";
    for (const ConnectionListing& c : port.connections) {
      text << "    " << towards << " ";
      // A connector may hold this port alone, or list nothing but nil references beside it.
      if (c.peers.empty()) text << "(no other port)";
      for (std::size_t i = 0; i < c.peers.size(); ++i) text << (i == 0 ? "" : ", ") << c.peers[i];
      text << " (";
      if (!c.subscription.empty()) text << c.subscription << ", ";
      if (!c.bufferLength.empty()) text << "buffer " << c.bufferLength << ", ";
      text << "connector " << c.id << ")\n";
    }
  }
  return text.str();
}

std::string returnCodeName(RTC::ReturnCode_t code) {
  switch (code) {
    case RTC::RTC_OK: return "RTC_OK";
    case RTC::RTC_ERROR: return "RTC_ERROR";
    case RTC::BAD_PARAMETER: return "BAD_PARAMETER";
    case RTC::UNSUPPORTED: return "UNSUPPORTED";
    case RTC::OUT_OF_RESOURCES: return "OUT_OF_RESOURCES";
    case RTC::PRECONDITION_NOT_MET: return "PRECONDITION_NOT_MET";
    default: break;
  }
  // Codes without a case here are shown by number, so the message still tells them apart.
  return "ReturnCode_t(" + std::to_string(static_cast<int>(code)) + ")";
}

int runPortCommand(CORBA::ORB_ptr orb, const std::string& nameServer, double waitSeconds, double timeoutSeconds,
                   const PortCommand& command, std::ostream& out, std::ostream& err) {
  using Clock = std::chrono::steady_clock;
  // Set before the first remote call, so that the bound holds for reaching the naming service too.
  setCallTimeout(timeoutSeconds);
  // A steady clock, so a change of the system's time neither cuts the wait short nor stretches it.
  // The deadline is looked at only after a failure, so a wait of 0 still makes one try.
  const Clock::time_point lookUntil =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(waitSeconds));
  for (;;) {
    try {
      // New for each try, so a naming service that was restarted meanwhile is reached afresh and
      // no old reference is used again.
      Namings namings(orb, nameServer, timeoutSeconds);
      return execute(namings, command, timeoutSeconds, out, err);
    } catch (const Told& told) {
      // Only failures marked as worth another look are repeated; a refusal or a wrong port ends
      // the command at once, however much of the wait is left.
      if (told.again && Clock::now() < lookUntil) {
        // A tenth of a second between tries keeps the loop from flooding the naming service with
        // calls.
        usleep(100000);
        continue;
      }
      // Only the last failure is printed; those of earlier tries are dropped.
      err << "quillon: " << told.text << "\n";
      return told.code;
    }
  }
}

}  // namespace quillon
