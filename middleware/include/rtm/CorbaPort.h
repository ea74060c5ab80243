// -*- C++ -*-
// Service port: offers provider servants and fills consumer objects from
// the object references a connection carries.
#ifndef RTC_CORBAPORT_H
#define RTC_CORBAPORT_H

#include <rtm/PortBase.h>
#include <rtm/CorbaConsumer.h>

#include <string>
#include <vector>

namespace RTC
{
  class CorbaPort : public PortBase
  {
  public:
    CorbaPort(const char* name);
    virtual ~CorbaPort();

    // Reads "connection_limit" (default -1, unlimited).
    void init(coil::Properties& prop);

    bool registerProvider(const char* instance_name, const char* type_name,
                          PortableServer::RefCountServantBase& provider);
    bool registerConsumer(const char* instance_name, const char* type_name,
                          CorbaConsumerBase& consumer);

    // Provider servants are reachable only while the owner is active.
    virtual void activateInterfaces();
    virtual void deactivateInterfaces();

  protected:
    // The profile is non-const here, so an override can add entries to it; subscribeInterfaces()
    // takes it const and can only read it.
    virtual ReturnCode_t publishInterfaces(ConnectorProfile& connector_profile);
    virtual ReturnCode_t subscribeInterfaces(const ConnectorProfile& connector_profile);
    virtual void unsubscribeInterfaces(const ConnectorProfile& connector_profile);

  private:
    struct ProviderHolder
    {
      std::string instanceName;
      std::string typeName;
      std::string ior;
      // Raw pointer: deleting the holder does not by itself release the servant, whereas the _var
      // below frees its object id.
      PortableServer::ServantBase* servant;
      PortableServer::ObjectId_var oid;
      bool active;
    };
    struct ConsumerHolder
    {
      std::string instanceName;
      std::string typeName;
      CorbaConsumerBase* consumer;
    };
    bool hasInterface(const char* instance_name, PortInterfacePolarity polarity) const;
    void addInterfaceProfile(const char* instance_name, const char* type_name,
                             PortInterfacePolarity polarity);
    std::string portKeyPrefix() const;

    coil::Properties m_properties;
    // Held by pointer, so growth of the vector leaves each holder at its address, but erasing an
    // entry does not delete the holder. m_consumers stores its holders by value, and growth moves
    // them.
    std::vector<ProviderHolder*> m_providers;
    std::vector<ConsumerHolder> m_consumers;
    // Mutable so that const members can lock it too. It is not recursive: code holding it must not
    // call a member that locks it again.
    mutable std::mutex m_interfacesMutex;
  };
}

#endif // RTC_CORBAPORT_H
