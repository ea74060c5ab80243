// -*- C++ -*-
// Base of every execution context: a servant of
// OpenRTM::ExtTrigExecutionContextService, so any context can be narrowed to
// the externally triggered interface (tick() does nothing unless a context
// overrides it). It does not include <rtm/RTC.h>: included before it, the
// servant base below is omniORB's RefCountServantBase, not the ServantBase
// every other translation unit sees.
#ifndef RTC_EXECUTIONCONTEXTBASE_H
#define RTC_EXECUTIONCONTEXTBASE_H

#include <rtm/idl/RTCSkel.h>
#include <rtm/idl/OpenRTMSkel.h>

namespace RTC
{
  class RTObject_impl;

  class ExecutionContextBase
    : public virtual POA_OpenRTM::ExtTrigExecutionContextService,
      public virtual PortableServer::RefCountServantBase
  {
  public:
    virtual ~ExecutionContextBase() {}
    virtual void tick() throw (CORBA::SystemException) {}
    // Makes rtc the owner of this context; must call rtc->bindContext().
    virtual RTC::ReturnCode_t bindComponent(RTObject_impl* rtc) = 0;
    virtual RTC::ExecutionContextService_ptr getObjRef() = 0;
  };
}

#endif // RTC_EXECUTIONCONTEXTBASE_H
