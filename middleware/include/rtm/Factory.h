// -*- C++ -*-
// Component factories: the module profile, the create/delete functions and
// the numbering of instances.
#ifndef RTC_FACTORY_H
#define RTC_FACTORY_H

#include <coil/Properties.h>

#include <mutex>
#include <vector>

namespace RTC
{
  class Manager;
  class RTObject_impl;

  typedef RTObject_impl* (*RtcNewFunc)(Manager* manager);
  typedef void (*RtcDeleteFunc)(RTObject_impl* rtc);

  template <class _New>
  RTObject_impl* Create(Manager* manager)
  {
    return new _New(manager);
  }

  template <class _Delete>
  void Delete(RTObject_impl* rtc)
  {
    delete rtc;
  }

  class FactoryBase
  {
  public:
    FactoryBase(const coil::Properties& profile);
    virtual ~FactoryBase();
    virtual RTObject_impl* create(Manager* mgr) = 0;
    virtual void destroy(RTObject_impl* comp) = 0;
    virtual coil::Properties& profile();
    virtual int number();

  protected:
    coil::Properties m_Profile;
    int m_Number;
  };

  class FactoryCXX : public FactoryBase
  {
  public:
    FactoryCXX(const coil::Properties& profile, RtcNewFunc new_func,
               RtcDeleteFunc delete_func);
    virtual ~FactoryCXX();
    // new_func, the module profile merged in, and the lowest free instance
    // index taken (readable through number() until the next create()).
    // NULL if new_func fails; exceptions are swallowed.
    virtual RTObject_impl* create(Manager* mgr);
    // Frees the instance's index and calls the delete function.
    virtual void destroy(RTObject_impl* comp);

  protected:
    RtcNewFunc m_New;
    RtcDeleteFunc m_Delete;

  private:
    std::mutex m_mutex;
    // Index slots: the component holding each, NULL when free.
    std::vector<RTObject_impl*> m_slots;
  };
}

#endif // RTC_FACTORY_H
