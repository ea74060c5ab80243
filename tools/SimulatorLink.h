#pragma once
// Finds DEDIRED through a naming service and obtains the simulator service's
// reference from its service port, as the middleware's own tools do.
#include <omniORB4/CORBA.h>

#include <idl/Simulator.hh>

#include <stdexcept>
#include <string>

#include "tools/ClientCommands.h"

namespace quillon {

// Why no service reference could be obtained, in plain words.
class LinkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The client's ORB. The service's requests and replies are small, so
// omniORB's message limit and the user's settings apply; every call of the
// ORB's is bounded by the call time-out of timeouts.
CORBA::ORB_ptr initClientOrb(const char* programName, const ClientTimeouts& timeouts = ClientTimeouts());

// Resolves path on the naming service at nameServer (host[:port]), activates
// DEDIRED in its own context when it is inactive (its provider is reachable
// only while it is active), connects a connector holding only its
// "simulatorPort", reads the provider's IOR from the returned profile and
// disconnects again. Throws LinkError; never a CORBA exception. The calls
// are the ORB's, bounded by its time-out (the same timeouts as initClientOrb
// was given, named in the errors); the service's operations wait up to
// timeouts.answer.
qlv::Simulator_ptr linkSimulator(CORBA::ORB_ptr orb, const std::string& nameServer, const std::string& path,
                                 const ClientTimeouts& timeouts = ClientTimeouts());

}  // namespace quillon
