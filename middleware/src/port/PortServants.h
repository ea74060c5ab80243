// CORBA plumbing the data ports share: their InPortCdr/OutPortCdr servants
// in the manager's POA and the peer references carried by a connector.
#ifndef QUILLON_MIDDLEWARE_PORTSERVANTS_H
#define QUILLON_MIDDLEWARE_PORTSERVANTS_H

#include <rtm/RTC.h>
#include <rtm/PortUtil.h>

namespace quillon
{
  // Activates servant in the manager's POA; the new reference, or nil (oid
  // unset) if the POA refuses.
  CORBA::Object_ptr activateServant(PortableServer::Servant servant,
                                    PortableServer::ObjectId_var& oid);
  // Deactivates oid; quiet when it was never set (activation failed) or
  // the POA or the object is already gone.
  void deactivateServant(PortableServer::ObjectId_var& oid);

  // The peer a connector names: the stringified IOR under iorKey first, the
  // object reference under refKey only if that is missing or fails; nil if
  // neither gives one. refNotObject tells that there was no IOR string and
  // refKey held something other than an object reference.
  CORBA::Object_ptr peerObject(const SDOPackage::NVList& properties,
                               const char* iorKey, const char* refKey,
                               bool& refNotObject);

  // obj as an Interface reference; nil if it is nil, not of that
  // interface, or its peer cannot be asked.
  template <class Interface>
  typename Interface::_ptr_type narrowPeer(CORBA::Object_ptr obj)
  {
    if (CORBA::is_nil(obj))
      {
        return Interface::_nil();
      }
    try
      {
        return Interface::_narrow(obj);
      }
    catch (const CORBA::Exception&)
      {
        return Interface::_nil();
      }
  }

  // The "IOR:..." text of obj; false if the ORB cannot give it.
  bool stringifyObject(CORBA::Object_ptr obj, CORBA::String_var& ior);

  // Appends ref under both keys: iorKey as the "IOR:..." string, refKey as
  // an Any carrying ref's own interface TypeCode. False if it cannot be
  // stringified.
  template <class ObjectPtr>
  bool publishReference(SDOPackage::NVList& properties, const char* iorKey,
                        const char* refKey, ObjectPtr ref)
  {
    CORBA::String_var ior;
    if (!stringifyObject(ref, ior))
      {
        return false;
      }
    appendString(properties, iorKey, ior.in());
    CORBA::ULong len(properties.length());
    properties.length(len + 1);
    properties[len].name = CORBA::string_dup(refKey);
    properties[len].value <<= ref;
    return true;
  }
}

#endif // QUILLON_MIDDLEWARE_PORTSERVANTS_H
