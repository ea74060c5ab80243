// -*- C++ -*-
// Execution context driven only by tick(): each call performs one pass of
// every member synchronously in the caller's thread, running or not.
#ifndef RTC_OPENHRPEXECUTIONCONTEXT_H
#define RTC_OPENHRPEXECUTIONCONTEXT_H

#include <rtm/PeriodicExecutionContext.h>

namespace RTC
{
  class OpenHRPExecutionContext : public virtual PeriodicExecutionContext
  {
  public:
    OpenHRPExecutionContext();
    virtual ~OpenHRPExecutionContext();
    virtual void tick() throw (CORBA::SystemException);
    // Returns at once: nothing runs unless tick() is called.
    virtual int svc();
  };
}

extern "C"
{
  // Registers the context as "SynchExtTriggerEC".
  void OpenHRPExecutionContextInit(RTC::Manager* manager);
}

#endif // RTC_OPENHRPEXECUTIONCONTEXT_H
