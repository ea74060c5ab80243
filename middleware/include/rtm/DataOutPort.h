// -*- C++ -*-
#ifndef RTC_DATAOUTPORT_H
#define RTC_DATAOUTPORT_H
#include <rtm/OutPort.h>
#endif // RTC_DATAOUTPORT_H
