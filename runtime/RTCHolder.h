#pragma once
// The registry of the components that run in step with the simulation:
// spawned components, driven through their own context number 0, and
// synchronised outside components, driven through a context made for them.
// Only the host thread uses it.
#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>

#include <rtm/ExecutionContextBase.h>

#include <string>
#include <vector>

#include "runtime/ConcurrentDeactivation.h"
#include "runtime/ContextRelease.h"

struct HolderEntry {
  bool ownContext;
  std::string name;
  RTC::RTObject_var rtc;
  OpenRTM::ExtTrigExecutionContextService_var ecService;
  // The context given at registration, released with the entry; null for
  // spawned components.
  quillon::OwnedContext extraContext;
  float period;
  float elapsed;
};

class RTCHolder {
 public:
  // Registers a component; extraContext is null for spawned components. The
  // holder takes a given context whether it registers the entry or not, and
  // releases it when the entry goes (or at once).
  bool add(RTC::RTObject_ptr rtc, const std::string& name, quillon::OwnedContext extraContext);
  void startAll();
  void stopAll();
  void stepAll(float step);
  int kill(const std::string& name);
  // Ends every entry. An entry that does not answer is reported, removed and
  // passed; an exit that answers with a failure stops the call there (-1).
  int killall();
  std::vector<std::string> synchronizingNames() const;
  // Lets the synchronised component of this name go on without the
  // simulation: deactivated in the simulation's context, taken out of it
  // (the context goes with the entry) and, when it was active there,
  // activated in its own first context. 0 once let go; -1 when no entry has
  // the name, the entry is a spawned component, or the component could not
  // be activated in its own context.
  int unsync(const std::string& name);

  // The entry of this name, or of this component (compared as objects);
  // null when there is none.
  const HolderEntry* find(const std::string& name) const;
  const HolderEntry* find(CORBA::Object_ptr component) const;

  // Drops every entry and releases its references; used at unload, while
  // the ORB still runs. An active component is deactivated first (its
  // onDeactivated in a tick from this thread), so that the manager's
  // shutdown, which exits it, does not wait in the deactivation.
  void clear();

  const std::vector<HolderEntry>& entries() const { return entries_; }

 private:
  // The deactivations of the entries [first, last), in holder order.
  std::vector<quillon::Deactivation> deactivationsOf(size_t first, size_t last) const;
  // Deactivates the active components of the entries [first, last) and
  // ticks their contexts from this thread, so that their exit() finds
  // nothing to wait for and every callback stays on this thread.
  void deactivateForExit(size_t first, size_t last);
  // Ticks the entry's context; throws when the component is gone. A context
  // may catch what its calls on a component raise, and then holds it in the
  // error state: a synchronised component found there, or found taken out
  // of its context, is asked whether it still exists.
  static void tick(HolderEntry& entry);
  // Exits the entry's component; returns exit()'s code, or sets silent and
  // returns RTC_ERROR when it raised.
  RTC::ReturnCode_t exitEntry(HolderEntry& entry, bool& silent);
  // Reports an entry whose component or context raised instead of answering.
  static void reportSilent(const HolderEntry& entry, const char* operation);
  // Says when the entry's period is below the simulation's step, so that it
  // executes at the step rate, not at the rate its context reports: told for
  // synchronised components, which may take their time from that rate
  // (spawned ones run once per step by design).
  static void reportExecutionRate(const HolderEntry& entry);
  void removeAt(const std::vector<size_t>& indices);

  std::vector<HolderEntry> entries_;
  // Between startAll and stopAll: a simulation runs (or is paused).
  bool running_ = false;
};

// The plug-in-wide holder.
RTCHolder& rtcHolder();
