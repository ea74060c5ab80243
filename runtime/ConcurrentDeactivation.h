#pragma once
// Deactivation of components in tick-driven contexts that only the calling
// thread ticks. A 1.1 context's deactivate_component of an active component
// waits for someone else's pass: it works out a sleep of 10/rate s once,
// then sleeps up to 1002 times and returns RTC_ERROR with the transition
// still pending, which the caller's next tick performs. Even at a rate so
// high that each sleep is a usleep(0), each of those wake-ups costs the
// thread's timer slack, so one such call takes tens of milliseconds; the
// calls for different contexts are therefore made side by side.
#include <rtm/RTC.h>
#include <rtm/idl/OpenRTMSkel.h>

#include <exception>
#include <vector>

namespace quillon {

struct Deactivation {
  OpenRTM::ExtTrigExecutionContextService_ptr context;  // not owned
  RTC::LightweightRTObject_ptr component;               // not owned
  // Results: whether the component was active (its transition then waits
  // for the caller's next tick), and what a call on it raised, if anything.
  bool wasActive;
  std::exception_ptr failure;
};

Deactivation deactivationOf(OpenRTM::ExtTrigExecutionContextService_ptr context,
                            RTC::LightweightRTObject_ptr component);

// Calls deactivate_component for each entry. The state queries and the rate
// changes (raised for the poll, put back afterwards; each tells every member
// through onRateChanged) happen in the calling thread; only the polls of
// active components, which call no component, run on helper threads, one per
// context, with a timer slack of 1 ns. Returns when every call has returned.
void deactivateConcurrently(std::vector<Deactivation>& calls);

}  // namespace quillon
