#pragma once
// Tells a naming service that takes calls and never answers them from one
// that is not there: the middleware's naming client reports both alike.
#include <omniORB4/CORBA.h>

#include <string>

namespace quillon {

// Whether the naming service at address (host[:port], as the naming client
// takes it) let a call run into the ORB's call time-out. One call; false
// when it answered or refused.
bool namingServiceSilent(CORBA::ORB_ptr orb, const std::string& address);

}  // namespace quillon
