#include "runtime/PassContext.h"

#include <rtm/RTC.h>
#include <rtm/RTObject.h>
#include <rtm/RTObjectStateMachine.h>

namespace quillon {

PassContext::PassContext() { neverWait(); }

void PassContext::init(coil::Properties& props) {
  RTC::OpenHRPExecutionContext::init(props);
  neverWait();
}

void PassContext::neverWait() {
  m_syncActivation = false;
  m_syncDeactivation = false;
  m_syncReset = false;
}

RTC::ReturnCode_t PassContext::bindComponent(RTC::RTObject_impl* rtc) {
  const RTC::ReturnCode_t result = RTC::OpenHRPExecutionContext::bindComponent(rtc);
  if (result != RTC::RTC_OK) return result;
  std::lock_guard<std::recursive_mutex> members(passes_);
  members_.insert(members_.begin(), RTC::LightweightRTObject::_duplicate(rtc->getObjRef()));
  return result;
}

RTC::ReturnCode_t PassContext::onAddedComponent(RTC::LightweightRTObject_ptr rtobj) {
  // Before the base, which drops members' state machines that a running
  // pass may be using.
  std::lock_guard<std::recursive_mutex> members(passes_);
  const RTC::ReturnCode_t result = RTC::OpenHRPExecutionContext::onAddedComponent(rtobj);
  members_.push_back(RTC::LightweightRTObject::_duplicate(rtobj));
  return result;
}

RTC::ReturnCode_t PassContext::onRemovedComponent(RTC::LightweightRTObject_ptr rtobj) {
  std::lock_guard<std::recursive_mutex> members(passes_);
  const RTC::ReturnCode_t result = RTC::OpenHRPExecutionContext::onRemovedComponent(rtobj);
  for (auto it = members_.begin(); it != members_.end(); ++it) {
    if (it->in() == rtobj || (*it)->_is_equivalent(rtobj)) {
      members_.erase(it);
      break;
    }
  }
  return result;
}

void PassContext::tick() QUILLON_THROW_SPEC {
  std::lock_guard<std::recursive_mutex> pass(passes_);
  // Components added or removed since the last pass join or leave now.
  m_worker.updateComponentList();
  // By index: a member's callback may change the members.
  for (size_t i = 0; i < members_.size(); ++i) {
    RTC_impl::RTObjectStateMachine* machine = m_worker.findComponent(members_[i].in());
    if (machine == nullptr) continue;
    // A requested transition is only a flag until the pre-do carries it
    // out: the pass that changes the state executes nothing.
    const RTC::LifeCycleState before = machine->getState();
    machine->workerPreDo();
    if (machine->getState() != before) continue;
    machine->workerDo();
    machine->workerPostDo();
  }
}

}  // namespace quillon
