// -*- C++ -*-
#ifndef RTC_DATAINPORT_H
#define RTC_DATAINPORT_H
#include <rtm/InPort.h>
#endif // RTC_DATAINPORT_H
