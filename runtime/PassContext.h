#pragma once
// The plug-in's tick-driven context on OpenRTM-aist 1.2 and 2.0, whose own
// OpenHRPExecutionContext sleeps out the rest of its period in every tick,
// carries out a transition and executes in the same tick, and (made by a
// factory, or configured so) waits up to 0.5 s in activate_component for a
// tick that only the caller would give. This one runs one pass per member
// in tick(), in the caller's thread, as 1.1's does: a member with a
// transition pending has it carried out and executes nothing; it never
// sleeps, and its transitions never wait.
#include <rtm/RTC.h>
#include <rtm/idl/OpenRTMSkel.h>

#include <rtm/OpenHRPExecutionContext.h>

#include <mutex>
#include <vector>

#include "base/ThrowSpec.h"

namespace quillon {

class PassContext : public RTC::OpenHRPExecutionContext {
 public:
  PassContext();
  // The properties of a component's own context (rtc.conf's exec_cxt.*)
  // may ask for waiting transitions: they never wait here.
  void init(coil::Properties& props) override;
  RTC::ReturnCode_t bindComponent(RTC::RTObject_impl* rtc) override;
  void tick() QUILLON_THROW_SPEC override;

 protected:
  RTC::ReturnCode_t onAddedComponent(RTC::LightweightRTObject_ptr rtobj) override;
  RTC::ReturnCode_t onRemovedComponent(RTC::LightweightRTObject_ptr rtobj) override;

 private:
  void neverWait();
  // Held through a pass and while the members change; a member's callback
  // may add or remove members from inside the pass.
  std::recursive_mutex passes_;
  // The owner first, then the added components in their order, as 1.1
  // passes them; kept here so that a pass allocates nothing.
  std::vector<RTC::LightweightRTObject_var> members_;
};

}  // namespace quillon
