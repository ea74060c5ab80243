#pragma once
// Frees an execution context made with RTC::Manager::createContext (or new).
// 1.1.2's contexts do not deactivate their own servant, and a servant
// deleted while the POA still holds it (activated, or with a call still
// running in it) crashes the process later.
#include <rtm/RTC.h>
#include <rtm/ExecutionContextBase.h>

#include <memory>

namespace quillon {

// Stops context if it runs (and ticks an ExtTrigExecutionContext once, so
// that its thread ends), takes out the components added to it (each is told
// onShutdown by the stop, and forgets the context, as its own exit would
// make it), deactivates its servant in poa (the manager's,
// RTC::Manager::getPOA(); nil once the manager has shut down) and drops the
// creator's reference: the servant is deleted at once, or by the last call
// running in it when that call returns. context must not be used afterwards.
void releaseContext(RTC::ExecutionContextBase* context, PortableServer::POA_ptr poa);

// Releases a context in the POA of the running manager.
struct ContextReleaser {
  void operator()(RTC::ExecutionContextBase* context) const;
};

// A context the plug-in made and owns until it goes.
typedef std::unique_ptr<RTC::ExecutionContextBase, ContextReleaser> OwnedContext;

}  // namespace quillon
