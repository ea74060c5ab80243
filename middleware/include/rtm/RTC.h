// Common include of every rtm header: the ORB, the RTC/SDO/OpenRTM interfaces
// and the property type components are configured with.
#ifndef RTC_RTC_H
#define RTC_RTC_H

#ifndef ORB_IS_OMNIORB
#define ORB_IS_OMNIORB
#endif

#include <omniORB4/CORBA.h>
#include <rtm/idl/OpenRTMSkel.h>
#include <coil/Properties.h>

// omniORB 4.2 follows the C++ mapping 1.1, where RefCountServantBase is an
// empty, deprecated struct: servants are reference counted by ServantBase
// itself. Code written against this middleware names
// PortableServer::RefCountServantBase wherever a servant is expected
// (base classes, CorbaPort::registerProvider), so it must mean ServantBase.
#define RefCountServantBase ServantBase

namespace RTC
{
  typedef coil::Properties Properties;
}

#endif // RTC_RTC_H
