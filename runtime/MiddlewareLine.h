#pragma once
// What differs between the OpenRTM-aist lines the plug-in builds against
// (1.1, whose behaviour the bundled stand-in has, 1.2 and 2.0). The build
// compiles one unit per line (MiddlewareLine11.cpp, MiddlewareLine12.cpp,
// MiddlewareLine20.cpp); everything the lines share is used directly.
#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/OpenRTMSkel.h>

#include <rtm/ExecutionContextBase.h>
#include <rtm/Manager.h>
#include <coil/Properties.h>

#include <string>
#include <thread>
#include <vector>

namespace quillon {

// The line built against, e.g. "1.1".
const char* middlewareLine();

// The plug-in's tick-driven context: runs its members only inside tick(), in
// the caller's thread; a pass that carries out a state transition executes
// nothing; it never sleeps; activate_component and deactivate_component
// return at once, leaving the transition to the next tick. 1.1's
// OpenHRPExecutionContext is that; on 1.2 and 2.0 (whose tick sleeps out the
// period and whose transitions wait for a tick) it is the plug-in's own.
RTC::ExecutionContextBase* newTickDrivenContext();

// Registers newTickDrivenContext as "SynchExtTriggerEC" for the components'
// own contexts and for RTC::Manager::createContext; called from the module
// initialisation, before any component is created.
void registerTickDrivenContext(RTC::Manager& manager);

// The context's own reference, owned by the caller (1.1 lends it, 1.2 and
// 2.0 hand out a duplicate).
RTC::ExecutionContextService_ptr referenceOf(RTC::ExecutionContextBase* context);

// The CORBA servant of the context (a base of the context class on 1.1, a
// sibling base on 1.2 and 2.0).
PortableServer::ServantBase* servantOf(RTC::ExecutionContextBase* context);

// Whether the context has a thread of its own that waits for ticks
// (ExtTrigExecutionContext): it ends only at a tick after the stop.
bool waitsForTicks(RTC::ExecutionContextBase* context);

// Manager options of the line's own, after ownShutdownOptions(), for a
// manager started with args: 2.0 waits manager.termination_waittime (0.5 s)
// in every join(), and its built-in corba.args ("-ORBclientCallTimeOutPeriod
// 10000") and corba.endpoints ("all") differ from 1.x's empty ones; the
// plug-in's manager ends at once and, where args and rtc.conf leave those
// two unset, gets 1.x's: the plug-in's call time-out and the ORB's own
// choice of address. None on 1.x (1.2 only notes corba.endpoints).
std::vector<std::string> lineManagerOptions(const std::vector<std::string>& args);

// corba.endpoints as args and rtc.conf gave it to the manager: 1.2's and
// 2.0's managers write the addresses their ORB chose back into config (read
// in lineManagerOptions, before init), 1.1's leaves it.
std::string givenEndpoints(const coil::Properties& config);

// Serves an activated manager's ORB. 1.x: on server, a thread of the
// caller's that runs the ORB and then joins the manager (1.1's
// runManager(true) runs the ORB on a thread that catches nothing, so a
// shutdown() that comes before it reaches run() ends the process). 2.0:
// through runManager(true), as its terminate() and join() expect.
void serveManager(RTC::Manager& manager, std::thread& server);

// Ends a manager that serveManager serves: 1.x's shutdown() (which may
// throw; the server then still runs), after which the caller joins the
// server; 2.0's terminate() and join(), which deletes the manager: nothing
// may use it any more (its names are unbound before, and a failed unbind is
// rethrown after the join, as 1.x's shutdown() throws it).
void endManager(RTC::Manager& manager);

// Whether the manager is still there after endManager (1.x), so that a
// caller may end what a failed end left running.
bool managerOutlivesItsEnd();

}  // namespace quillon
