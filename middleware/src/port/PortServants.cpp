/*
 * Registers servants with the manager's POA, withdraws them again, and converts object references
 * to and from the form that connector properties carry. ORB and POA failures come out as nil or
 * false, or are swallowed on withdrawal, instead of as exceptions. The ObjectId filled in on
 * activation is the key to deactivation, so the caller must keep it for as long as the servant is
 * active.
 */
#include "PortServants.h"

#include <rtm/RTC.h>
#include <rtm/Manager.h>

namespace quillon
{
  CORBA::Object_ptr activateServant(PortableServer::Servant servant,
                                    PortableServer::ObjectId_var& oid)
  {
    try
      {
        PortableServer::POA_ptr poa(RTC::Manager::instance().getPOA());
        oid = poa->activate_object(servant);
        return poa->id_to_reference(oid);
      }
    catch (const CORBA::Exception&)
      {
        return CORBA::Object::_nil();
      }
  }

  void deactivateServant(PortableServer::ObjectId_var& oid)
  {
    // The raw pointer is tested because in() on an unset _var would dereference null.
    if (oid.operator->() == 0)
      {
        return;
      }
    try
      {
        PortableServer::POA_ptr poa(RTC::Manager::instance().getPOA());
        if (!CORBA::is_nil(poa))
          {
            poa->deactivate_object(oid.in());
          }
      }
    catch (const CORBA::Exception&)
      {
        // Already gone with the POA.
      }
  }

  CORBA::Object_ptr peerObject(const SDOPackage::NVList& properties,
                               const char* iorKey, const char* refKey,
                               bool& refNotObject)
  {
    refNotObject = false;
    std::string ior;
    bool haveIor(findString(properties, iorKey, ior));
    if (haveIor)
      {
        try
          {
            CORBA::Object_var obj(RTC::Manager::instance().getORB()->string_to_object(ior.c_str()));
            // Text can decode to a nil reference without raising an exception, so that case is
            // tested separately and also falls through to refKey. _retn() passes ownership to the
            // caller.
            if (!CORBA::is_nil(obj))
              {
                return obj._retn();
              }
          }
        catch (const CORBA::Exception&)
          {
            // Fall back to the reference.
          }
      }
    CORBA::Long index(findName(properties, refKey));
    if (index < 0)
      {
        return CORBA::Object::_nil();
      }
    CORBA::Object_ptr ref(CORBA::Object::_nil());
    if (properties[index].value >>= CORBA::Any::to_object(ref))
      {
        return ref;
      }
    refNotObject = !haveIor;
    return CORBA::Object::_nil();
  }

  bool stringifyObject(CORBA::Object_ptr obj, CORBA::String_var& ior)
  {
    try
      {
        ior = RTC::Manager::instance().getORB()->object_to_string(obj);
        return true;
      }
    catch (const CORBA::Exception&)
      {
        return false;
      }
  }
}
