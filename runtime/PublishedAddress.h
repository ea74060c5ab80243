#pragma once
// The addresses that object references publish, and why a peer that was found
// in a naming service may still be out of reach: a reference carries the
// address its process chose at start (omniORB's first interface unless
// corba.endpoints names one), not the one its peers reach.
#include <omniORB4/CORBA.h>

#include <string>
#include <vector>

namespace quillon {

struct Endpoint {
  std::string host;
  unsigned port = 0;
};

// The IIOP addresses a stringified reference ("IOR:...") publishes: each
// profile's own, then its alternate addresses, without repeats. Empty for
// any other text or one that does not decode.
std::vector<Endpoint> publishedEndpoints(const std::string& ior);

// "198.51.100.2:40123, 203.0.113.2:40123".
std::string endpointList(const std::vector<Endpoint>& endpoints);

// What a plain TCP connection to an endpoint found.
enum class Reach { Open, Refused, Unreachable };
struct Probe {
  Reach reach = Reach::Unreachable;
  std::string reason;  // the system's words for a failure, or "no answer within 2 s"
};

// One TCP connection attempt, given up after timeoutSeconds.
Probe probeEndpoint(const Endpoint& endpoint, double timeoutSeconds);

// The words added to a failed call when the published addresses explain it
// (probes[i] belongs to endpoints[i]); empty when one of them takes
// connections or all refuse them, as the address is then not the fault. chooser names where
// the address was chosen ("the simulator's corba.endpoints").
std::string reachExplanation(const std::vector<Endpoint>& endpoints, const std::vector<Probe>& probes,
                             const std::string& chooser);

// For a call on object (of this process's ORB) that failed with e: probes the
// addresses its reference publishes when e is a failure to connect (TRANSIENT,
// or a time-out that may have been spent connecting) and returns
// reachExplanation's words, else "". Never throws.
std::string explainUnreachable(CORBA::Object_ptr object, const CORBA::SystemException& e, const std::string& chooser);

// This machine's IPv4 interfaces that are up and not loopback, as
// "name address".
std::vector<std::string> networkInterfaces();

// Whether the manager's configuration chooses the published address itself:
// corba.endpoints or corba.endpoint set, or an -ORBendPoint in corba.args.
bool endpointsChosen(const std::string& endpoints, const std::string& endpoint, const std::string& orbArgs);

// The line a process prints at start when it has several interfaces and
// chose no endpoint, else "".
std::string severalInterfacesLine(const std::vector<std::string>& interfaces, bool chosen,
                                  const std::vector<Endpoint>& published);

}  // namespace quillon
