#include "runtime/RTCHolder.h"

#include <exception>
#include <sstream>

#include "plugin/Output.h"
#include "runtime/HolderTiming.h"

namespace {

// A 1.1 context's deactivate_component waits for another thread's pass:
// it sleeps 10/rate s between checks, up to 1002 times, then returns
// RTC_ERROR with the transition still pending. Here only the host thread
// ticks, and it is the one waiting, so every deactivation of an active
// component (also the one inside exit()) would take about 1002 * 10/rate s.
// For the duration of the call the context's rate is raised, which shortens
// the poll to almost nothing; the pending transition then runs at the next
// tick as usual.
const double fastPollRate = 1.0e9;

class FastPoll {
 public:
  // restore: put the rate back afterwards (not for a context that the call
  // deletes, as exit() does with a component's own context).
  FastPoll(OpenRTM::ExtTrigExecutionContextService_ptr ec, RTC::LightweightRTObject_ptr rtc, bool restore)
      : ec_(ec), restore_(restore) {
    if (ec_->get_component_state(rtc) != RTC::ACTIVE_STATE) return;
    rate_ = ec_->get_rate();
    raised_ = ec_->set_rate(fastPollRate) == RTC::RTC_OK;
  }
  ~FastPoll() {
    if (!raised_ || !restore_) return;
    try {
      ec_->set_rate(rate_);
    } catch (...) {
      // The context went away during the call; nothing is left to restore.
    }
  }
  FastPoll(const FastPoll&) = delete;
  FastPoll& operator=(const FastPoll&) = delete;

 private:
  OpenRTM::ExtTrigExecutionContextService_ptr ec_;
  bool restore_;
  bool raised_ = false;
  double rate_ = 0.0;
};

std::string describe(const CORBA::Exception& e) { return e._name(); }

}  // namespace

bool RTCHolder::add(RTC::RTObject_ptr rtc, const std::string& name, RTC::ExecutionContextBase* extraContext) {
  for (const HolderEntry& entry : entries_) {
    if (entry.name == name) return false;
  }
  quillon::printLine(" - Registering RTC(" + name + ") in RTCHolder");
  HolderEntry entry;
  entry.name = name;
  entry.rtc = RTC::RTObject::_duplicate(rtc);
  entry.extraContext = extraContext;
  entry.period = 0.0f;
  entry.elapsed = 0.0f;
  try {
    if (extraContext != nullptr) {
      entry.ownContext = false;
      entry.ecService = OpenRTM::ExtTrigExecutionContextService::_narrow(extraContext->getObjRef());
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
  entries_.push_back(entry);
  return true;
}

void RTCHolder::startAll() {
  std::vector<size_t> silent;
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
      entry.ecService->tick();
      RTC::ReturnCode_t result = entry.ecService->activate_component(entry.rtc.in());
      if (result != RTC::RTC_OK) {
        quillon::printLine(" -- Failed.");
        quillon::printLine(" -- ActivatingComponent returns " + std::to_string(static_cast<int>(result)));
      } else {
        quillon::printLine(" -- Succeeded.");
      }
    } catch (...) {
      reportSilent(entry, "start");
      silent.push_back(i);
    }
  }
  removeAt(silent);
}

void RTCHolder::stopAll() {
  std::vector<size_t> silent;
  for (size_t i = 0; i < entries_.size(); ++i) {
    HolderEntry& entry = entries_[i];
    quillon::printLine(" - Stopping RobotRTC(" + entry.name + ")");
    try {
      {
        FastPoll poll(entry.ecService.in(), entry.rtc.in(), true);
        entry.ecService->deactivate_component(entry.rtc.in());
      }
      entry.ecService->tick();
      entry.elapsed = 0.0f;
    } catch (...) {
      reportSilent(entry, "stop");
      silent.push_back(i);
    }
  }
  removeAt(silent);
}

void RTCHolder::stepAll(float step) {
  std::vector<size_t> silent;
  for (size_t i = 0; i < entries_.size(); ++i) {
    HolderEntry& entry = entries_[i];
    if (!quillon::advanceElapsed(entry.elapsed, step, entry.period)) continue;
    try {
      entry.ecService->tick();
    } catch (...) {
      reportSilent(entry, "tick");
      silent.push_back(i);
    }
  }
  removeAt(silent);
}

int RTCHolder::kill(const std::string& name) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->name != name) continue;
    RTC::ReturnCode_t result = exitEntry(*it);
    entries_.erase(it);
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
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (exitEntry(entries_[i]) != RTC::RTC_OK) {
      // The entries exited before this one have no live context any more:
      // they go with it, the ones after it stay untouched.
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

void RTCHolder::clear() {
  for (HolderEntry& entry : entries_) {
    try {
      FastPoll poll(entry.ecService.in(), entry.rtc.in(), false);
    } catch (...) {
      // A component that no longer answers needs nothing more.
    }
  }
  entries_.clear();
}

RTC::ReturnCode_t RTCHolder::exitEntry(HolderEntry& entry) {
  try {
    // exit() deactivates the component in each of its contexts first; only
    // the context made for a synchronised component outlives the call.
    FastPoll poll(entry.ecService.in(), entry.rtc.in(), !entry.ownContext);
    return entry.rtc->exit();
  } catch (...) {
    reportSilent(entry, "exit");
    return RTC::RTC_ERROR;
  }
}

void RTCHolder::reportSilent(const HolderEntry& entry, const char* operation) {
  std::string reason = "unknown exception";
  try {
    throw;
  } catch (const CORBA::Exception& e) {
    reason = describe(e);
  } catch (const std::exception& e) {
    reason = e.what();
  } catch (...) {
  }
  quillon::printLine(" -- RTC(" + entry.name + ") does not answer (" + operation + ": " + reason +
                     "). Removed from RTCHolder.");
}

void RTCHolder::removeAt(const std::vector<size_t>& indices) {
  for (auto it = indices.rbegin(); it != indices.rend(); ++it) {
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(*it));
  }
}

RTCHolder& rtcHolder() {
  // Never destroyed: its entries are released by clear() at unload, while
  // the ORB is still there; a destructor at library unload would be too late.
  static RTCHolder* holder = new RTCHolder;
  return *holder;
}
