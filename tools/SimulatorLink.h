#pragma once
// Finds DEDIRED through a naming service and obtains the simulator service's
// reference from its service port, as the middleware's own tools do.
#include <omniORB4/CORBA.h>

#include <idl/Simulator.hh>

#include <stdexcept>
#include <string>

namespace quillon {

// Why no service reference could be obtained, in plain words.
class LinkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The client's ORB, with no options of its own: the service's requests and
// replies are small, so omniORB's limits and the user's settings apply.
CORBA::ORB_ptr initClientOrb(const char* programName);

// Resolves path on the naming service at nameServer (host[:port]), activates
// DEDIRED in its own context when it is inactive (its provider is reachable
// only while it is active), connects a connector holding only its
// "simulatorPort", reads the provider's IOR from the returned profile and
// disconnects again. Throws LinkError; never a CORBA exception.
qlv::Simulator_ptr linkSimulator(CORBA::ORB_ptr orb, const std::string& nameServer,
                                 const std::string& path);

}  // namespace quillon
