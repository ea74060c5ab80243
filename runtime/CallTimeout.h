#pragma once
// The bound on every call that the plug-in's ORB makes to another process (a
// naming service, a synchronised component, a receiver of samples): omniORB's
// clientCallTimeOutPeriod. Without one, a peer that takes the connection and
// never answers holds the calling thread for good, the host thread among
// them. The plug-in sets its default the way it raises the message limit
// (runtime/OrbDefaults.h), so that a user's own setting always wins:
// corba.args: -ORBclientCallTimeOutPeriod <ms> in rtc.conf, the variable
// ORBclientCallTimeOutPeriod, or clientCallTimeOutPeriod in omniORB.cfg.
#include <string>

namespace quillon {

// 5 s: far above a healthy naming call or a component's exit (its
// deactivation in its own context waits ten of its periods: 1 s at 10 Hz),
// short enough that a frozen peer holds the simulator only for a moment.
constexpr unsigned long defaultCallTimeoutMs = 5000;

// Sets ORBclientCallTimeOutPeriod to defaultCallTimeoutMs unless the user has
// chosen a time-out in the environment or in omniORB's configuration file.
// True when it set the variable. Before the ORB starts, as setOrbDefault.
bool setDefaultCallTimeout();

// The time-out omniORB applies, in milliseconds, given the ORB arguments the
// manager passed (corba.args): the command line's, else the environment's,
// else the configuration file's; 0 (none) when nothing sets it or the value
// is not a number.
unsigned long effectiveCallTimeout(const std::string& corbaArgs);

// The effective time-out of the plug-in's ORB, stored by the runner once its
// manager is up; 0 before.
unsigned long callTimeout();
void setCallTimeout(unsigned long milliseconds);

// Whether an operation that took `seconds` waited as long as a timed-out
// call does; never when there is no time-out.
bool reachedCallTimeout(double seconds, unsigned long timeoutMs);

// The line for an operation of the manager's whose naming call timed out,
// e.g. "createComponent took 5.0 s: a naming service of corba.nameservers
// (127.0.0.1:2809) did not answer within the call time-out of 5000 ms;
// GyroRTC0 may be missing there."
std::string namingTimeoutLine(const std::string& operation, double seconds, unsigned long timeoutMs,
                              const std::string& nameServers, const std::string& consequence);

}  // namespace quillon
