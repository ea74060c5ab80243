#include "runtime/ConcurrentDeactivation.h"

#include <sys/prctl.h>

#include <thread>

namespace quillon {

namespace {

// Above 1e7 Hz the context's sleep between two polls is usleep(0).
const double fastPollRate = 1.0e9;
// Each usleep(0) lasts about the thread's timer slack (50 us by default)
// plus a wake-up.
const unsigned long pollTimerSlackNs = 1;

// The calls of one context, polled one after the other; the context's rate
// was raised for them and is put back afterwards.
struct ContextGroup {
  OpenRTM::ExtTrigExecutionContextService_ptr context;
  bool raised;
  double rate;
  std::vector<Deactivation*> calls;
};

void poll(const ContextGroup& group) noexcept {
  for (Deactivation* call : group.calls) {
    try {
      call->context->deactivate_component(call->component);
    } catch (...) {
      call->failure = std::current_exception();
    }
  }
}

void pollOnHelper(const ContextGroup& group) noexcept {
  prctl(PR_SET_TIMERSLACK, pollTimerSlackNs, 0, 0, 0);
  poll(group);
}

ContextGroup& groupOf(std::vector<ContextGroup>& groups, Deactivation& call) {
  for (ContextGroup& group : groups) {
    if (group.context->_is_equivalent(call.context)) return group;
  }
  ContextGroup group{call.context, false, 0.0, {}};
  group.rate = call.context->get_rate();
  group.raised = call.context->set_rate(fastPollRate) == RTC::RTC_OK;
  groups.push_back(group);
  return groups.back();
}

}  // namespace

Deactivation deactivationOf(OpenRTM::ExtTrigExecutionContextService_ptr context,
                            RTC::LightweightRTObject_ptr component) {
  return Deactivation{context, component, false, nullptr};
}

void deactivateConcurrently(std::vector<Deactivation>& calls) {
  std::vector<ContextGroup> groups;
  for (Deactivation& call : calls) {
    try {
      if (call.context->get_component_state(call.component) != RTC::ACTIVE_STATE) {
        // Answers at once, without waiting for a pass.
        call.context->deactivate_component(call.component);
        continue;
      }
      groupOf(groups, call).calls.push_back(&call);
      call.wasActive = true;
    } catch (...) {
      call.failure = std::current_exception();
    }
  }

  std::vector<std::thread> helpers;
  for (const ContextGroup& group : groups) {
    try {
      helpers.emplace_back(pollOnHelper, std::cref(group));
    } catch (...) {
      // No thread to be had: this poll is not overlapped, and costs more.
      poll(group);
    }
  }
  for (std::thread& helper : helpers) helper.join();

  for (ContextGroup& group : groups) {
    if (!group.raised) continue;
    try {
      group.context->set_rate(group.rate);
    } catch (...) {
      // Gone meanwhile; the tick that follows reports it.
    }
  }
}

}  // namespace quillon
