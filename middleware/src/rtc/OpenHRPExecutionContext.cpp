// Synchronously ticked context ("SynchExtTriggerEC").
#include <rtm/RTC.h>
#include <rtm/OpenHRPExecutionContext.h>
#include <rtm/Manager.h>

namespace RTC
{
  // Runs one pass over the members in the caller's thread per tick, while svc returns at once so
  // that the inherited periodic loop does not run.
  OpenHRPExecutionContext::OpenHRPExecutionContext()
  {
  }

  OpenHRPExecutionContext::~OpenHRPExecutionContext()
  {
    // Waits for the worker before this class's part is destroyed.
    stopWorker();
  }

  void OpenHRPExecutionContext::tick() throw (CORBA::SystemException)
  {
    invokeWorker();
  }

  int OpenHRPExecutionContext::svc()
  {
    return 0;
  }
}

void OpenHRPExecutionContextInit(RTC::Manager* manager)
{
  manager->registerECFactory("SynchExtTriggerEC",
                             RTC::ECCreate<RTC::OpenHRPExecutionContext>,
                             RTC::ECDelete<RTC::OpenHRPExecutionContext>);
}
