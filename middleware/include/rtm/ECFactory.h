// -*- C++ -*-
// Factories of execution contexts, registered with the manager by name.
#ifndef RTC_ECFACTORY_H
#define RTC_ECFACTORY_H

#include <rtm/ExecutionContextBase.h>

#include <string>

namespace RTC
{
  typedef ExecutionContextBase* (*ECNewFunc)();
  typedef void (*ECDeleteFunc)(ExecutionContextBase* ec);

  // An instantiation such as ECCreate<T> has the signature of ECNewFunc and can be passed as
  // new_func; T needs a default constructor and must derive from ExecutionContextBase.
  template <class _New>
  ExecutionContextBase* ECCreate()
  {
    return new _New();
  }

  template <class _Delete>
  void ECDelete(ExecutionContextBase* ec)
  {
    // Relies on the virtual destructor of ExecutionContextBase to run the derived one; _Delete
    // does not affect which destructor runs. A null ec is harmless.
    delete ec;
  }

  class ECFactoryBase
  {
  public:
    virtual ~ECFactoryBase() {}
    virtual const char* name() = 0;
    virtual ExecutionContextBase* create() = 0;
    virtual void destroy(ExecutionContextBase* ec) = 0;
  };

  class ECFactoryCXX : public ECFactoryBase
  {
  public:
    ECFactoryCXX(const char* name, ECNewFunc new_func, ECDeleteFunc delete_func);
    virtual ~ECFactoryCXX();
    virtual const char* name();
    virtual ExecutionContextBase* create();
    virtual void destroy(ExecutionContextBase* ec);

  protected:
    std::string m_name;
    ECNewFunc m_New;
    ECDeleteFunc m_Delete;
  };
}

#endif // RTC_ECFACTORY_H
