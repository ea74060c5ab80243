// Holder of the object reference a service port's consumer calls through;
// filled in when a connection supplies the provider. Includes nothing:
// <rtm/RTC.h> comes before it.
#ifndef RTC_CORBACONSUMER_H
#define RTC_CORBACONSUMER_H

namespace RTC
{
  class CorbaConsumerBase
  {
  public:
    CorbaConsumerBase() : m_objref(CORBA::Object::_nil()) {}
    CorbaConsumerBase(const CorbaConsumerBase& x)
      : m_objref(CORBA::Object::_duplicate(x.m_objref)) {}
    CorbaConsumerBase& operator=(const CorbaConsumerBase& x)
    {
      CorbaConsumerBase tmp(x);
      tmp.swap(*this);
      return *this;
    }
    void swap(CorbaConsumerBase& x)
    {
      CORBA::Object_var tmp = m_objref;
      m_objref = x.m_objref;
      x.m_objref = tmp;
    }
    virtual ~CorbaConsumerBase(void) {}

    // false for nil; otherwise keeps a duplicate.
    virtual bool setObject(CORBA::Object_ptr obj)
    {
      if (CORBA::is_nil(obj)) { return false; }
      m_objref = CORBA::Object::_duplicate(obj);
      return true;
    }

    // Not duplicated.
    virtual CORBA::Object_ptr getObject() { return m_objref; }

    virtual void releaseObject() { m_objref = CORBA::Object::_nil(); }

  protected:
    CORBA::Object_var m_objref;
  };

  template <class ObjectType,
            typename ObjectTypePtr = typename ObjectType::_ptr_type,
            typename ObjectTypeVar = typename ObjectType::_var_type>
  class CorbaConsumer : public CorbaConsumerBase
  {
  public:
    CorbaConsumer() : m_var(ObjectType::_nil()) {}
    CorbaConsumer(const CorbaConsumer& x)
      : CorbaConsumerBase(x), m_var(ObjectType::_duplicate(x.m_var)) {}
    CorbaConsumer& operator=(const CorbaConsumer& x)
    {
      CorbaConsumer tmp(x);
      tmp.swap(*this);
      return *this;
    }
    void swap(CorbaConsumer& x)
    {
      CorbaConsumerBase::swap(x);
      ObjectTypeVar tmp = m_var;
      m_var = x.m_var;
      x.m_var = tmp;
    }
    virtual ~CorbaConsumer(void) {}

    // Keeps obj narrowed to ObjectType; nil or a failed narrow releases any
    // previous object and returns false.
    virtual bool setObject(CORBA::Object_ptr obj)
    {
      if (!CorbaConsumerBase::setObject(obj))
        {
          releaseObject();
          return false;
        }
      ObjectTypeVar var = ObjectType::_narrow(m_objref);
      if (CORBA::is_nil(var))
        {
          releaseObject();
          return false;
        }
      m_var = var;
      return true;
    }

    // Not duplicated; nil if unset.
    inline ObjectTypePtr _ptr() { return m_var.in(); }
    inline ObjectTypePtr operator->() { return m_var.in(); }

    virtual void releaseObject()
    {
      CorbaConsumerBase::releaseObject();
      m_var = ObjectType::_nil();
    }

  protected:
    ObjectTypeVar m_var;
  };
}

#endif // RTC_CORBACONSUMER_H
