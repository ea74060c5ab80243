#include "runtime/ContextRelease.h"

#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/ExtendedDataTypesSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>
#include <rtm/Manager.h>

#include "runtime/MiddlewareLine.h"

namespace quillon {

namespace {

// A component left in a context that goes would later call it in its own
// exit(), and fail there.
void removeParticipants(RTC::ExecutionContextService_ptr context) {
  RTC::ExecutionContextProfile_var profile = context->get_profile();
  for (CORBA::ULong i = 0; i < profile->participants.length(); ++i) {
    try {
      context->remove_component(profile->participants[i].in());
    } catch (...) {
      // A component that no longer answers is dropped by the context all
      // the same, or stays behind in a context that is going anyway.
    }
  }
}

}  // namespace

void releaseContext(RTC::ExecutionContextBase* context, PortableServer::POA_ptr poa) {
  if (context == nullptr) return;
  RTC::ExecutionContextService_var reference = referenceOf(context);
  try {
    if (reference->is_running()) reference->stop();
    // The thread of a stopped ExtTrigExecutionContext ends only at its next
    // tick, and its deletion waits for the thread.
    if (waitsForTicks(context)) OpenRTM::ExtTrigExecutionContextService::_narrow(reference.in())->tick();
  } catch (...) {
    // A context that cannot be stopped is released all the same.
  }
  try {
    removeParticipants(reference.in());
  } catch (...) {
    // No profile to be had: nothing is known to take out.
  }
  reference = RTC::ExecutionContextService::_nil();
  PortableServer::ServantBase* servant = servantOf(context);
  PortableServer::ObjectId_var id;
  bool active = false;
  try {
    if (!CORBA::is_nil(poa)) {
      id = poa->servant_to_id(servant);
      active = true;
    }
  } catch (...) {
    // Not active there: dropping the creator's reference is all there is.
  }
  // The creator's reference first: once deactivated, the context may be
  // deleted at once by a call that was running in it, on that call's thread.
  servant->_remove_ref();
  if (!active) return;
  try {
    poa->deactivate_object(id.in());
  } catch (...) {
    // The POA refused: it keeps the context until it goes itself.
  }
}

void ContextReleaser::operator()(RTC::ExecutionContextBase* context) const {
  releaseContext(context, RTC::Manager::instance().getPOA());
}

}  // namespace quillon
