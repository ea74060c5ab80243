#include "runtime/RTCHolder.h"

#include <chrono>
#include <exception>
#include <memory>
#include <sstream>

#include "base/CachedTime.h"
#include "base/Output.h"
#include "runtime/CallTimeout.h"
#include "runtime/ConcurrentDeactivation.h"
#include "runtime/HolderTiming.h"
#include "runtime/MiddlewareLine.h"

namespace {

std::string describe(const CORBA::Exception& e) { return e._name(); }

// Activates a component in its first own context, where a released one goes
// on; 0, or -1 with a line.
int activateInOwnContext(RTC::RTObject_ptr rtc, const std::string& name) {
  try {
    RTC::ExecutionContextList_var own = rtc->get_owned_contexts();
    if (own->length() == 0 || CORBA::is_nil(own[0])) {
      quillon::printLine(" -- It owns no ExecutionContext to go on in. Left inactive.");
      return -1;
    }
    const RTC::ReturnCode_t result = own[0]->activate_component(rtc);
    if (result != RTC::RTC_OK) {
      quillon::printLine(" -- Activating it in its own ExecutionContext returns " +
                         std::to_string(static_cast<int>(result)));
      return -1;
    }
    std::ostringstream line;
    line << " -- Activated in its own ExecutionContext (EC[0], " << own[0]->get_rate() << " Hz).";
    quillon::printLine(line.str());
    return 0;
  } catch (const CORBA::Exception& e) {
    quillon::printLine(" -- RTC(" + name + ") does not answer (" + describe(e) + "). Left as it is.");
    return -1;
  }
}

}  // namespace

bool RTCHolder::add(RTC::RTObject_ptr rtc, const std::string& name, quillon::OwnedContext extraContext) {
  if (find(name) != nullptr) return false;
  quillon::printLine(" - Registering RTC(" + name + ") in RTCHolder");
  HolderEntry entry;
  entry.name = name;
  entry.rtc = RTC::RTObject::_duplicate(rtc);
  entry.period = 0.0f;
  entry.elapsed = 0.0f;
  try {
    if (extraContext) {
      entry.ownContext = false;
      RTC::ExecutionContextService_var context = quillon::referenceOf(extraContext.get());
      entry.ecService = OpenRTM::ExtTrigExecutionContextService::_narrow(context.in());
      if (CORBA::is_nil(entry.ecService)) {
        quillon::printLine(" -- Given Extra Execution Context is not ExtTrigExecutionContext. Failed.");
        return false;
      }
    } else {
      entry.ownContext = true;
      quillon::printLine(" -- ExtraEC is nil. Default EC[0] is used.");
      RTC::ExecutionContext_var context = entry.rtc->get_context(0);
      entry.ecService = OpenRTM::ExtTrigExecutionContextService::_narrow(context.in());
      if (CORBA::is_nil(entry.ecService)) {
        quillon::printLine(" -- Execution Context [0] is not ExtTrigExecutionContext. Failed.");
        return false;
      }
    }
    entry.period = quillon::periodOfRate(entry.ecService->get_rate());
  } catch (const CORBA::Exception& e) {
    quillon::printLine(" -- RTC(" + name + ") does not answer (" + describe(e) + "). Failed.");
    return false;
  }
  if (!entry.ownContext) reportExecutionRate(entry);
  // Activations happen only at a start, so one registered during a run waits
  // for the next: said here, since nothing else shows it.
  if (running_) quillon::printLine(" -- The simulation runs: RTC(" + name + ") is activated at its next start.");
  entry.extraContext = std::move(extraContext);
  entries_.push_back(std::move(entry));
  return true;
}

void RTCHolder::startAll() {
  running_ = true;
  std::vector<Silent> silent;
  for (size_t i = 0; i < entries_.size(); ++i) {
    HolderEntry& entry = entries_[i];
    quillon::printLine(" - Starting RobotRTC(" + entry.name + ")");
    try {
      double rate = entry.ecService->get_rate();
      entry.elapsed = 0.0f;
      entry.period = quillon::periodOfRate(rate);
      std::ostringstream interval;
      interval << " -- EC interval = " << entry.period;
      quillon::printLine(interval.str());
      // A component left in error by the last run would refuse activation
      // for good; every run starts it afresh. The tick carries the reset out.
      if (entry.ecService->get_component_state(entry.rtc.in()) == RTC::ERROR_STATE) {
        quillon::printLine(" -- Resetting RTC(" + entry.name + ") from its error state.");
        entry.ecService->reset_component(entry.rtc.in());
      }
      tick(entry);
      RTC::ReturnCode_t result = entry.ecService->activate_component(entry.rtc.in());
      if (result != RTC::RTC_OK) {
        quillon::printLine(" -- Failed.");
        quillon::printLine(" -- ActivatingComponent returns " + std::to_string(static_cast<int>(result)));
      } else {
        quillon::printLine(" -- Succeeded.");
      }
    } catch (...) {
      silent.push_back(Silent{i, reportSilent(entry, "start")});
    }
  }
  removeAt(silent);
}

void RTCHolder::stopAll() {
  running_ = false;
  // The deactivations come first, all at once: each would otherwise wait in
  // turn for a tick that only this thread gives. The lines and the ticks
  // that complete them follow in holder order.
  std::vector<quillon::Deactivation> calls = deactivationsOf(0, entries_.size());
  quillon::deactivateConcurrently(calls);
  std::vector<Silent> silent;
  for (size_t i = 0; i < entries_.size(); ++i) {
    HolderEntry& entry = entries_[i];
    quillon::printLine(" - Stopping RobotRTC(" + entry.name + ")");
    try {
      if (calls[i].failure) std::rethrow_exception(calls[i].failure);
      tick(entry);
      entry.elapsed = 0.0f;
    } catch (...) {
      silent.push_back(Silent{i, reportSilent(entry, "stop")});
    }
  }
  removeAt(silent);
}

void RTCHolder::stepAll(float step) {
  std::vector<Silent> silent;
  for (size_t i = 0; i < entries_.size(); ++i) {
    HolderEntry& entry = entries_[i];
    if (!quillon::advanceElapsed(entry.elapsed, step, entry.period)) continue;
    try {
      tick(entry);
    } catch (...) {
      silent.push_back(Silent{i, reportSilent(entry, "tick")});
    }
  }
  removeAt(silent);
}

int RTCHolder::kill(const std::string& name) {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].name != name) continue;
    deactivateForExit(i, i + 1);
    bool silent = false;
    RTC::ReturnCode_t result = exitEntry(entries_[i], silent);
    // The entry goes even when the exit failed; the -1 returned is then the caller's only sign of
    // it.
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
    return result == RTC::RTC_OK ? 0 : -1;
  }
  return -1;
}

int RTCHolder::killall() {
  quillon::printLine("container::killall");
  if (entries_.empty()) {
    quillon::printLine("size - zero.");
    return 0;
  }
  deactivateForExit(0, entries_.size());
  for (size_t i = 0; i < entries_.size(); ++i) {
    bool silent = false;
    // A component that does not answer is passed over, but one that refuses to exit ends the
    // sweep. If the third of five refuses, i is 2, the first three entries are erased and two
    // remain.
    if (exitEntry(entries_[i], silent) != RTC::RTC_OK && !silent) {
      // The entries exited before this one have no live context any more:
      // they go with it, the ones after it stay, deactivated.
      entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      return -1;
    }
  }
  entries_.clear();
  quillon::printLine("cleared.");
  return 0;
}

std::vector<std::string> RTCHolder::synchronizingNames() const {
  std::vector<std::string> names;
  for (const HolderEntry& entry : entries_) {
    if (!entry.ownContext) names.push_back(entry.name);
  }
  return names;
}

int RTCHolder::unsync(const std::string& name) {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].name != name) continue;
    if (entries_[i].ownContext) {
      quillon::printLine(" -- RTC(" + name + ") was spawned for a scene object, not synchronised. Not released.");
      return -1;
    }
    quillon::printLine(" - Releasing RTC(" + name + ") from the simulation");
    RTC::RTObject_var rtc = RTC::RTObject::_duplicate(entries_[i].rtc.in());
    bool wasActive = false;
    try {
      wasActive = entries_[i].ecService->get_component_state(rtc.in()) == RTC::ACTIVE_STATE;
    } catch (...) {
      // Its context is the plug-in's own; a failure here leaves it inactive.
    }
    deactivateForExit(i, i + 1);
    // The entry's context goes with it and takes the component out first.
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
    quillon::printLine(" -- Removed from the simulation's ExecutionContext.");
    if (!wasActive) {
      quillon::printLine(" -- Inactive; left so in its own ExecutionContext.");
      return 0;
    }
    return activateInOwnContext(rtc.in(), name);
  }
  return -1;
}

// The result points into entries_, so it must not be kept across a removal.
const HolderEntry* RTCHolder::find(const std::string& name) const {
  for (const HolderEntry& entry : entries_) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

const HolderEntry* RTCHolder::find(CORBA::Object_ptr component) const {
  if (CORBA::is_nil(component)) return nullptr;
  for (const HolderEntry& entry : entries_) {
    try {
      if (entry.rtc->_is_equivalent(component)) return &entry;
    } catch (...) {
      // Not comparable: not the same.
    }
  }
  return nullptr;
}

void RTCHolder::clear() {
  deactivateForExit(0, entries_.size());
  entries_.clear();
  aside_.finish();
}

std::vector<quillon::Deactivation> RTCHolder::deactivationsOf(size_t first, size_t last) const {
  std::vector<quillon::Deactivation> calls;
  for (size_t i = first; i < last; ++i) {
    // The references are only borrowed, so the entries must stay in place until the calls have
    // been made and read.
    calls.push_back(quillon::deactivationOf(entries_[i].ecService.in(), entries_[i].rtc.in()));
  }
  return calls;
}

void RTCHolder::deactivateForExit(size_t first, size_t last) {
  std::vector<quillon::Deactivation> calls = deactivationsOf(first, last);
  quillon::deactivateConcurrently(calls);
  for (size_t i = first; i < last; ++i) {
    const quillon::Deactivation& call = calls[i - first];
    // An inactive component has no transition waiting for a tick, and a failed call leaves none
    // worth completing.
    if (!call.wasActive || call.failure) continue;
    try {
      // Ticks the context directly, since the existence check in RTCHolder::tick has no use for a
      // component about to go.
      entries_[i].ecService->tick();
    } catch (...) {
      // Gone meanwhile: nothing is left to deactivate.
    }
  }
}

void RTCHolder::tick(HolderEntry& entry) {
  if (entry.ownContext) {
    entry.ecService->tick();
    return;
  }
  const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  entry.ecService->tick();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (quillon::reachedCallTimeout(took.count(), quillon::callTimeout())) throw CORBA::TIMEOUT();
  // Asked only when its context holds it in the error state, or no longer
  // holds it (its exit took it out), so a healthy one costs no call of its
  // own. One that is gone answers OBJECT_NOT_EXIST or raises.
  const RTC::LifeCycleState state = entry.ecService->get_component_state(entry.rtc.in());
  if (state != RTC::ERROR_STATE && state != RTC::CREATED_STATE) return;
  if (entry.rtc->_non_existent()) throw CORBA::OBJECT_NOT_EXIST();
}

// Both a refusal and an exception give a result other than RTC_OK; silent, which the caller must
// set to false first, tells them apart.
RTC::ReturnCode_t RTCHolder::exitEntry(HolderEntry& entry, bool& silent) {
  try {
    return entry.rtc->exit();
  } catch (...) {
    reportSilent(entry, "exit");
    silent = true;
    return RTC::RTC_ERROR;
  }
}

bool RTCHolder::reportSilent(const HolderEntry& entry, const char* operation) {
  std::string reason = "unknown exception";
  bool stalled = false;
  try {
    throw;
  } catch (const CORBA::TIMEOUT& e) {
    reason = describe(e);
    stalled = true;
  } catch (const CORBA::Exception& e) {
    reason = describe(e);
  } catch (const std::exception& e) {
    reason = e.what();
  } catch (...) {
  }
  quillon::printLine(" -- RTC(" + entry.name + ") does not answer (" + operation + ": " + reason +
                     "). Removed from RTCHolder.");
  return stalled;
}

void RTCHolder::reportExecutionRate(const HolderEntry& entry) {
  const float step = cachedTimeStep.load();
  const double rate = quillon::executionRate(entry.period, step);
  if (rate == quillon::executionRate(entry.period, 0.0f)) return;
  std::ostringstream line;
  line << " -- EC period " << entry.period << " s is below the simulation step " << step << " s: RTC("
       << entry.name << ") executes once per step, at " << rate << " Hz.";
  quillon::printLine(line.str());
}

void RTCHolder::removeAt(const std::vector<Silent>& silent) {
  for (auto it = silent.rbegin(); it != silent.rend(); ++it) {
    const auto at = entries_.begin() + static_cast<std::ptrdiff_t>(it->index);
    if (!it->stalled) {
      entries_.erase(at);
      continue;
    }
    std::shared_ptr<HolderEntry> gone = std::make_shared<HolderEntry>(std::move(*at));
    entries_.erase(at);
    aside_.put([gone] {});
  }
}

RTCHolder& rtcHolder() {
  // Never destroyed: its entries are released by clear() at unload, while
  // the ORB is still there; a destructor at library unload would be too late.
  static RTCHolder* holder = new RTCHolder;
  return *holder;
}
