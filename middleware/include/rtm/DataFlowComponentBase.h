// -*- C++ -*-
// Base class of data-flow components.
#ifndef RTC_DATAFLOWCOMPONENTBASE_H
#define RTC_DATAFLOWCOMPONENTBASE_H

#include <rtm/RTObject.h>
#include <rtm/PeriodicExecutionContext.h>

namespace RTC
{
  // Only a pointer to Manager is used here, so this declaration is enough; code calling its
  // members needs the full class.
  class Manager;

  class DataFlowComponentBase : public RTObject_impl
  {
  public:
    DataFlowComponentBase(Manager* manager);
    virtual ~DataFlowComponentBase();
    void init();
  };
}

#endif // RTC_DATAFLOWCOMPONENTBASE_H
