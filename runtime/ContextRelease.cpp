#include "runtime/ContextRelease.h"

#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/ExtTrigExecutionContext.h>

namespace quillon {

void releaseContext(RTC::ExecutionContextBase* context, PortableServer::POA_ptr poa) {
  if (context == nullptr) return;
  try {
    if (context->is_running()) context->stop();
    // The thread of a stopped ExtTrigExecutionContext ends only at its next
    // tick, and its deletion waits for the thread.
    if (dynamic_cast<RTC::ExtTrigExecutionContext*>(context) != nullptr) context->tick();
  } catch (...) {
    // A context that cannot be stopped is released all the same.
  }
  try {
    if (!CORBA::is_nil(poa)) {
      PortableServer::ObjectId_var id = poa->servant_to_id(context);
      poa->deactivate_object(id.in());
    }
  } catch (...) {
    // Not active there, or the POA refused: dropping the creator's
    // reference is all that is left to do.
  }
  context->_remove_ref();
}

}  // namespace quillon
