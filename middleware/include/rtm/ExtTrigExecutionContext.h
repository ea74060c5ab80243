// -*- C++ -*-
// Execution context whose thread performs one pass per tick(); ticks that
// arrive during a pass collapse into one. After stop() the thread ends at
// the next tick.
#ifndef RTC_EXTTRIGEXECUTIONCONTEXT_H
#define RTC_EXTTRIGEXECUTIONCONTEXT_H

#include <rtm/PeriodicExecutionContext.h>

namespace RTC
{
  class ExtTrigExecutionContext : public virtual PeriodicExecutionContext
  {
  public:
    ExtTrigExecutionContext();
    virtual ~ExtTrigExecutionContext();
    virtual ReturnCode_t start() throw (CORBA::SystemException);
    virtual void tick() throw (CORBA::SystemException);
    virtual int svc();

  private:
    // From start() until the thread ends.
    bool m_threadAlive;
    // While the thread makes the pass of a tick it has taken: stopped by
    // then, it ends after the pass without waiting for another tick.
    bool m_passing;
  };
}

extern "C"
{
  void ExtTrigExecutionContextInit(RTC::Manager* manager);
}

#endif // RTC_EXTTRIGEXECUTIONCONTEXT_H
