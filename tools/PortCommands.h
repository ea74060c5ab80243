#pragma once
// The client's port tools: a component's ports, and connecting and
// disconnecting an output port and an input port of any 1.1 components,
// reached through the naming service alone. The middleware connects ports
// whatever their data types; these tools refuse what would not carry a
// sample sensibly.
#include <rtm/RTC.h>

#include <ostream>
#include <string>
#include <vector>

#include "tools/PortSubscription.h"

namespace quillon {

struct PortCommand {
  std::string name;                     // ports | connect | disconnect
  std::string hostName;                 // whose default context instance names are in
  ComponentName component;              // ports
  std::vector<PortEndpoint> endpoints;  // connect, disconnect: output, then input
  Subscription subscription;            // connect
};

bool isPortCommand(const std::string& name);

// Reads the sub-command's arguments into command: "" when they are right,
// else what is wrong with them.
std::string parsePortCommand(const std::string& name, const std::vector<std::string>& arguments,
                             const std::string& hostName, PortCommand& command);

// Whether two ports' data types are the same: equal repository ids, or the
// same type name where a side gives the older bare name ("TimedDoubleSeq").
bool sameDataType(const std::string& a, const std::string& b);

// Why an output port `out` may not be connected to an input port `in`, named
// as the user gave them; "" when it may. A side that names no data type is
// not held to the other's.
std::string connectionRefusal(const std::string& outText, const PortInfo& out, const std::string& inText,
                              const PortInfo& in);

// One connection of a port, as a port's connector profile tells it.
struct ConnectionListing {
  std::vector<std::string> peers;  // the other ports' names; "?" for one that did not answer
  std::string id;
  std::string subscription;  // "" when the profile does not say
  std::string bufferLength;  // "" when the profile does not say
};

struct PortListing {
  PortInfo info;
  std::vector<ConnectionListing> connections;
};

// What `quillon ports` prints: the component's path, then a line per port
// (name, direction, data type, number of connections) and a line per
// connection below it.
std::string portsText(const std::string& path, const std::vector<PortListing>& ports);

// "RTC_OK", "BAD_PARAMETER", ...
std::string returnCodeName(RTC::ReturnCode_t code);

// Runs the command against the naming service at nameServer, looking again
// for a component that is not bound (yet) or does not answer until
// waitSeconds have passed. Writes the
// outcome to out, or the failure to err. Returns the exit code: 0 done, 1 a
// failure, 3 no naming service answered. It sets the ORB's call time-out to
// timeoutSeconds, so that a peer that does not answer makes a failure that
// names it.
int runPortCommand(CORBA::ORB_ptr orb, const std::string& nameServer, double waitSeconds, double timeoutSeconds,
                   const PortCommand& command, std::ostream& out, std::ostream& err);

}  // namespace quillon
