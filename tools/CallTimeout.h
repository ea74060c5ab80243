#pragma once
// Bounds every call a tool's ORB makes to another process, so that a peer
// that accepts a connection but never answers makes a call fail instead of
// hanging the tool.
#include <omniORB4/CORBA.h>

#include <string>

namespace quillon {

// A time-out in seconds as omniORB takes it: milliseconds, at least 1 for
// any wait above 0 (0 is none to omniORB), at most what its 32 bits hold.
unsigned long timeoutMilliseconds(double seconds);

// The time-out of every later outgoing call of this process's ORB, in
// seconds (0: none). Call it after the ORB is initialised, which sets the
// time-out from its own configuration.
void setCallTimeout(double seconds);

// Sets omniORB's environment variable ORBclientCallTimeOutPeriod (unless the
// user has set it), so that the calls the ORB and the component manager make
// while they start are bounded too. Call it before the ORB starts and while no
// other thread of the process reads the environment.
void presetCallTimeout(double seconds);

// Whether the exception is a call that ran out of time.
bool isCallTimeout(const CORBA::SystemException& e);

// Whether omniORB refused a message above a giopMaxMsgSize: this program's
// (a reply, or a request it sends) or the peer's.
bool isMessageSizeFailure(const CORBA::SystemException& e);

// "did not answer within 3 s" for a time-out; for a message above a limit
// "failed (CORBA::MARSHAL): a message exceeded the peer's message limit; ..."
// naming the setting; else "failed (CORBA::TRANSIENT)".
std::string callFailure(const CORBA::SystemException& e, double timeoutSeconds);

// For a message-size failure, ": a message exceeded ..." with the setting that
// raises the limit; else empty.
std::string messageSizeHint(const CORBA::SystemException& e);

}  // namespace quillon
