// Component and execution-context factories.
#include <rtm/RTC.h>
#include <rtm/Factory.h>
#include <rtm/ECFactory.h>
#include <rtm/RTObject.h>
#include <coil/stringutil.h>

namespace RTC
{
  // Makes and destroys components and execution contexts through pairs of function pointers. The
  // component factory also numbers its instances by slot and builds their names from the number;
  // destroying a component frees its slot for reuse. The context factory just forwards the calls.
  FactoryBase::FactoryBase(const coil::Properties& profile)
    : m_Profile(profile), m_Number(-1)
  {
  }

  FactoryBase::~FactoryBase()
  {
  }

  coil::Properties& FactoryBase::profile()
  {
    return m_Profile;
  }

  int FactoryBase::number()
  {
    return m_Number;
  }

  FactoryCXX::FactoryCXX(const coil::Properties& profile, RtcNewFunc new_func,
                         RtcDeleteFunc delete_func)
    : FactoryBase(profile), m_New(new_func), m_Delete(delete_func)
  {
  }

  FactoryCXX::~FactoryCXX()
  {
  }

  RTObject_impl* FactoryCXX::create(Manager* mgr)
  {
    RTObject_impl* rtc(0);
    try
      {
        rtc = m_New(mgr);
      }
    catch (...)
      {
        return 0;
      }
    if (rtc == 0) { return 0; }
    int index(0);
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      // Takes the lowest free slot: with 0 and 2 in use and 1 freed, the new component gets 1, and
      // type "Foo" gives "Foo1".
      while (static_cast<size_t>(index) < m_slots.size() && m_slots[index] != 0) { ++index; }
      if (static_cast<size_t>(index) == m_slots.size()) { m_slots.push_back(rtc); }
      else { m_slots[index] = rtc; }
      // The latest index given out, not a count of instances.
      m_Number = index;
    }
    rtc->setProperties(m_Profile);
    rtc->setInstanceName((m_Profile.getProperty("type_name") + coil::otos(index)).c_str());
    return rtc;
  }

  void FactoryCXX::destroy(RTObject_impl* comp)
  {
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      for (RTObject_impl*& slot : m_slots)
        {
          // Cleared before the deletion; afterwards a new component could have the same address
          // and lose its slot.
          if (slot == comp) { slot = 0; }
        }
    }
    m_Delete(comp);
  }

  ECFactoryCXX::ECFactoryCXX(const char* name, ECNewFunc new_func, ECDeleteFunc delete_func)
    : m_name(name), m_New(new_func), m_Delete(delete_func)
  {
  }

  ECFactoryCXX::~ECFactoryCXX()
  {
  }

  const char* ECFactoryCXX::name()
  {
    return m_name.c_str();
  }

  ExecutionContextBase* ECFactoryCXX::create()
  {
    return m_New();
  }

  void ECFactoryCXX::destroy(ExecutionContextBase* ec)
  {
    m_Delete(ec);
  }
}
