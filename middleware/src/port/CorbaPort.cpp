// Service port. Provider servants get their object id once, at
// registration, so the IOR published to peers stays valid across the
// owner's activations; the servant itself is in the POA only while the
// owner is active.
#include <rtm/RTC.h>
#include <rtm/CorbaPort.h>
#include <rtm/Manager.h>
#include <rtm/PortUtil.h>
#include <coil/stringutil.h>

namespace RTC
{
  CorbaPort::CorbaPort(const char* name)
    : PortBase(name)
  {
    appendStringProperty("port.port_type", "CorbaPort");
  }

  // Providers leave the POA before their holders go, because deactivation needs the object ids
  // stored there. The holders belong to the port; the servants are not deleted here.
  CorbaPort::~CorbaPort()
  {
    deactivateInterfaces();
    for (size_t i(0); i < m_providers.size(); ++i)
      {
        delete m_providers[i];
      }
  }

  // Merges prop into the settings already there, then applies the connection limit from the merged
  // result, so the order matters.
  void CorbaPort::init(coil::Properties& prop)
  {
    m_properties << prop;
    applyConnectionLimit(m_properties);
  }

  // Returns false if the ORB or POA throws or if a provider with this instance name exists. The
  // port keeps only a pointer to the servant, so the servant has to stay alive as long as the port
  // may activate it.
  bool CorbaPort::registerProvider(const char* instance_name, const char* type_name,
                                   PortableServer::RefCountServantBase& provider)
  {
    ProviderHolder* holder(new ProviderHolder());
    holder->instanceName = instance_name;
    holder->typeName = type_name;
    holder->servant = &provider;
    holder->active = false;
    try
      {
        PortableServer::POA_ptr poa(Manager::instance().getPOA());
        // The servant is active just long enough for the POA to assign an id and for the reference
        // to be turned into a string. activateInterfaces() later reuses that id.
        holder->oid = poa->activate_object(&provider);
        CORBA::Object_var obj(poa->id_to_reference(holder->oid));
        CORBA::String_var ior(Manager::instance().getORB()->object_to_string(obj));
        holder->ior = ior.in();
        poa->deactivate_object(holder->oid);
      }
    catch (...)
      {
        delete holder;
        return false;
      }
    // Check and insertion share one lock, so two registrations under the same name cannot both
    // succeed. The POA calls above run without it. A rejected duplicate is already out of the POA,
    // so only its holder has to be freed.
    std::lock_guard<std::mutex> guard(m_interfacesMutex);
    if (hasInterface(instance_name, PROVIDED))
      {
        delete holder;
        return false;
      }
    m_providers.push_back(holder);
    addInterfaceProfile(instance_name, type_name, PROVIDED);
    return true;
  }

  bool CorbaPort::registerConsumer(const char* instance_name, const char* type_name,
                                   CorbaConsumerBase& consumer)
  {
    std::lock_guard<std::mutex> guard(m_interfacesMutex);
    // Only required interfaces are compared, so a consumer may carry the same instance name as a
    // provider.
    if (hasInterface(instance_name, REQUIRED))
      {
        return false;
      }
    ConsumerHolder holder;
    holder.instanceName = instance_name;
    holder.typeName = type_name;
    holder.consumer = &consumer;
    m_consumers.push_back(holder);
    addInterfaceProfile(instance_name, type_name, REQUIRED);
    return true;
  }

  // Can be called repeatedly: holders marked active are skipped, and a failure with one provider
  // does not keep the others from being tried.
  void CorbaPort::activateInterfaces()
  {
    std::lock_guard<std::mutex> guard(m_interfacesMutex);
    for (size_t i(0); i < m_providers.size(); ++i)
      {
        ProviderHolder& holder(*m_providers[i]);
        if (holder.active)
          {
            continue;
          }
        try
          {
            Manager::instance().getPOA()->activate_object_with_id(holder.oid, holder.servant);
            holder.active = true;
          }
        catch (const PortableServer::POA::ObjectAlreadyActive&)
          {
            // The id is already in use in the POA, which is the wanted state; marking it makes
            // deactivateInterfaces() take it out later.
            holder.active = true;
          }
        catch (const CORBA::Exception&)
          {
            // The POA is gone: nothing can reach the provider anyway.
          }
      }
  }

  void CorbaPort::deactivateInterfaces()
  {
    std::lock_guard<std::mutex> guard(m_interfacesMutex);
    for (size_t i(0); i < m_providers.size(); ++i)
      {
        ProviderHolder& holder(*m_providers[i]);
        if (!holder.active)
          {
            continue;
          }
        // Cleared before the call, so the holder counts as inactive even if the POA throws, and a
        // second call does not try again.
        holder.active = false;
        try
          {
            PortableServer::POA_ptr poa(Manager::instance().getPOA());
            if (!CORBA::is_nil(poa))
              {
                poa->deactivate_object(holder.oid);
              }
          }
        catch (const CORBA::Exception&)
          {
            // Already deactivated with the POA.
          }
      }
  }

  // Adds each provider's IOR to the profile under two keys. For owner comp0, port svc, type T and
  // instance i these are comp0.port.svc.provided.T.i and port.T.i. The string comes from
  // registration, so a provider that is not active at the moment is published too. At the
  // connection limit nothing is added.
  ReturnCode_t CorbaPort::publishInterfaces(ConnectorProfile& connector_profile)
  {
    if (isConnectionLimitReached())
      {
        return RTC_ERROR;
      }
    std::string prefix(portKeyPrefix());
    std::lock_guard<std::mutex> guard(m_interfacesMutex);
    for (size_t i(0); i < m_providers.size(); ++i)
      {
        const ProviderHolder& holder(*m_providers[i]);
        std::string newKey(prefix + ".provided." + holder.typeName + "." + holder.instanceName);
        std::string oldKey("port." + holder.typeName + "." + holder.instanceName);
        quillon::appendString(connector_profile.properties, newKey.c_str(), holder.ior.c_str());
        quillon::appendString(connector_profile.properties, oldKey.c_str(), holder.ior.c_str());
      }
    return RTC_OK;
  }

  namespace
  {
    // The provider IOR a connection offers for one required interface: the
    // new-style mapping key first, then the old-style key. Returns false if
    // neither is present.
    bool findProviderIor(const SDOPackage::NVList& properties, const std::string& prefix,
                         const std::string& typeName, const std::string& instanceName,
                         std::string& ior)
    {
      // The new style takes two steps: the .required. key holds the name of a provider's key, and
      // that key holds the IOR. If either lookup fails, the old key is tried.
      std::string mapping;
      std::string requiredKey(prefix + ".required." + typeName + "." + instanceName);
      if (quillon::findString(properties, requiredKey.c_str(), mapping))
        {
          // The mapping may list several provider keys separated by commas; only the first is
          // used. Without a comma, find() gives npos and substr() takes the whole text.
          std::string providedKey(mapping.substr(0, mapping.find(',')));
          coil::eraseBothEndsBlank(providedKey);
          if (quillon::findString(properties, providedKey.c_str(), ior))
            {
              return true;
            }
        }
      std::string oldKey("port." + typeName + "." + instanceName);
      return quillon::findString(properties, oldKey.c_str(), ior);
    }

    bool isNilIor(const std::string& ior)
    {
      std::string text(quillon::normalized(ior));
      return text == "nil" || text == "null";
    }
  }

  // Works in two passes: collect the IORs under the lock, then connect the consumers without it.
  // Under strict, a missing IOR, a reference that setObject() refuses or a CORBA exception fails
  // the connection; otherwise that consumer is just left out.
  ReturnCode_t CorbaPort::subscribeInterfaces(const ConnectorProfile& connector_profile)
  {
    coil::Properties prop(quillon::stringProperties(connector_profile.properties));
    bool strict(quillon::normalized(prop.getProperty("port.connection.strictness",
                                                      "best_effort")) == "strict");
    std::string prefix(portKeyPrefix());
    std::vector<std::pair<CorbaConsumerBase*, std::string> > found;
    {
      // The lock ends with this block, so a slow peer in the second pass cannot block registration
      // or activation. A strict failure in here returns before any consumer has been touched.
      std::lock_guard<std::mutex> guard(m_interfacesMutex);
      for (size_t i(0); i < m_consumers.size(); ++i)
        {
          const ConsumerHolder& holder(m_consumers[i]);
          std::string ior;
          if (!findProviderIor(connector_profile.properties, prefix,
                               holder.typeName, holder.instanceName, ior))
            {
              if (strict)
                {
                  return RTC_ERROR;
                }
              continue;
            }
          // An entry that is nil or does not start with "IOR:" is passed over even under strict,
          // which only objects to a missing one.
          if (isNilIor(ior) || ior.compare(0, 4, "IOR:") != 0)
            {
              continue;
            }
          found.push_back(std::make_pair(holder.consumer, ior));
        }
    }
    // string_to_object and the consumer's narrow may call the peer.
    for (size_t i(0); i < found.size(); ++i)
      {
        try
          {
            CORBA::Object_var obj(Manager::instance().getORB()
                                  ->string_to_object(found[i].second.c_str()));
            if (!found[i].first->setObject(obj) && strict)
              {
                return RTC_ERROR;
              }
          }
        catch (const CORBA::Exception&)
          {
            if (strict)
              {
                return RTC_ERROR;
              }
          }
      }
    return RTC_OK;
  }

  // Repeats the lookup made when subscribing, so only consumers for which this profile carries an
  // IOR are released. Nil entries drop out as well, since they do not start with "IOR:".
  void CorbaPort::unsubscribeInterfaces(const ConnectorProfile& connector_profile)
  {
    std::string prefix(portKeyPrefix());
    std::lock_guard<std::mutex> guard(m_interfacesMutex);
    for (size_t i(0); i < m_consumers.size(); ++i)
      {
        const ConsumerHolder& holder(m_consumers[i]);
        std::string ior;
        if (findProviderIor(connector_profile.properties, prefix,
                            holder.typeName, holder.instanceName, ior)
            && ior.compare(0, 4, "IOR:") == 0)
          {
            holder.consumer->releaseObject();
          }
      }
  }

  // Takes m_profileMutex while its callers hold m_interfacesMutex. Keep that order everywhere, as
  // the reverse could deadlock.
  bool CorbaPort::hasInterface(const char* instance_name,
                               PortInterfacePolarity polarity) const
  {
    std::lock_guard<std::mutex> guard(m_profileMutex);
    std::string wanted(instance_name);
    for (CORBA::ULong i(0); i < m_profile.interfaces.length(); ++i)
      {
        if (m_profile.interfaces[i].polarity == polarity
            && wanted == m_profile.interfaces[i].instance_name.in())
          {
            return true;
          }
      }
    return false;
  }

  void CorbaPort::addInterfaceProfile(const char* instance_name, const char* type_name,
                                      PortInterfacePolarity polarity)
  {
    std::lock_guard<std::mutex> guard(m_profileMutex);
    CORBA::ULong len(m_profile.interfaces.length());
    // Growing the sequence keeps the existing entries; the new last one is filled in below.
    m_profile.interfaces.length(len + 1);
    // The string member takes ownership of the pointer assigned to it and frees it later, hence
    // the copy.
    m_profile.interfaces[len].instance_name = CORBA::string_dup(instance_name);
    m_profile.interfaces[len].type_name = CORBA::string_dup(type_name);
    m_profile.interfaces[len].polarity = polarity;
  }

  // Builds the start of the new-style keys from the last part of the port name: comp0.svc with
  // owner comp0 gives comp0.port.svc. It locks m_profileMutex, so it must not be called with that
  // mutex held.
  std::string CorbaPort::portKeyPrefix() const
  {
    std::string name;
    {
      // The inner block releases the mutex before getOwnerInstanceName() is called.
      std::lock_guard<std::mutex> guard(m_profileMutex);
      name = m_profile.name.in();
    }
    std::string::size_type dot(name.rfind('.'));
    if (dot != std::string::npos)
      {
        name = name.substr(dot + 1);
      }
    return getOwnerInstanceName() + ".port." + name;
  }
}
