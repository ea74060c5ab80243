// -*- C++ -*-
// Common part of every RT component port: the PortService servant, the
// connector-profile bookkeeping and the connect/disconnect protocol shared by
// data ports and service ports.
#ifndef RTC_PORTBASE_H
#define RTC_PORTBASE_H

#include <rtm/RTC.h>
#include <rtm/idl/RTCSkel.h>
#include <coil/Properties.h>

#include <mutex>
#include <string>

namespace RTC
{
  class PortBase
    : public virtual POA_RTC::PortService,
      public virtual PortableServer::RefCountServantBase
  {
  public:
    // Activates the servant in the manager's POA, so the port has an object
    // reference from construction on.
    PortBase(const char* name = "");
    virtual ~PortBase();

    // The PortService operations.
    virtual PortProfile* get_port_profile() throw (CORBA::SystemException);
    virtual ConnectorProfileList* get_connector_profiles() throw (CORBA::SystemException);
    virtual ConnectorProfile* get_connector_profile(const char* connector_id)
      throw (CORBA::SystemException);
    virtual ReturnCode_t connect(ConnectorProfile& connector_profile)
      throw (CORBA::SystemException);
    virtual ReturnCode_t notify_connect(ConnectorProfile& connector_profile)
      throw (CORBA::SystemException);
    virtual ReturnCode_t disconnect(const char* connector_id) throw (CORBA::SystemException);
    virtual ReturnCode_t notify_disconnect(const char* connector_id) throw (CORBA::SystemException);
    virtual ReturnCode_t disconnect_all() throw (CORBA::SystemException);

    // Local (non-CORBA) accessors. getProfile() is the stored profile; the
    // copies of get_port_profile()/getPortProfile() also carry what a
    // subclass keeps outside it (an OutPort's last written sample).
    const PortProfile& getProfile() const;
    PortProfile* getPortProfile() const;
    void setName(const char* name);
    const char* getName() const;
    void setPortRef(PortService_ptr port_ref);
    PortService_ptr getPortRef();          // not duplicated
    void setOwner(RTObject_ptr owner);
    void setOwner(RTObject_ptr owner, const char* ownerInstanceName);
    RTObject_ptr getOwner() const;         // not duplicated
    const std::string& getOwnerInstanceName() const;
    void setConnectionLimit(int limit_value);
    int getConnectionLimit() const;

    // Called by the owning component on activation / deactivation.
    virtual void activateInterfaces() = 0;
    virtual void deactivateInterfaces() = 0;

    // Final clean-up when the owner finalises: drops every connection and
    // deactivates the port servant.
    void deactivatePort();

  protected:
    // The three steps a port contributes to notify_connect/notify_disconnect.
    virtual ReturnCode_t publishInterfaces(ConnectorProfile& connector_profile) = 0;
    virtual ReturnCode_t subscribeInterfaces(const ConnectorProfile& connector_profile) = 0;
    virtual void unsubscribeInterfaces(const ConnectorProfile& connector_profile) = 0;

    // Fills in a copy of the profile what the port keeps outside m_profile.
    // Called without m_profileMutex held.
    virtual void completeProfile(PortProfile& profile) const;

    virtual ReturnCode_t connectNext(ConnectorProfile& connector_profile);
    virtual ReturnCode_t disconnectNext(ConnectorProfile& connector_profile);

    // Sets the connection limit from prop's connection_limit (-1, no limit,
    // when absent; an unreadable value keeps the current one).
    void applyConnectionLimit(const coil::Properties& prop);
    // Data ports' init(): own takes the port's configuration node, whose
    // keys the profile lists, followed by the data flow and interface keys.
    void initDataPort(coil::Properties& own, const coil::Properties& prop);

    // True when storing one more connector would exceed connection_limit.
    bool isConnectionLimitReached() const;
    bool isExistingConnId(const char* id) const;
    CORBA::Long findConnProfileIndex(const char* id) const;
    bool findConnProfile(const char* id, ConnectorProfile& out) const;

    // Appends a property to the port profile (value inserted into an Any).
    template <class ValueType>
    void addProperty(const char* key, const ValueType& value)
    {
      std::lock_guard<std::mutex> guard(m_profileMutex);
      CORBA::ULong len(m_profile.properties.length());
      m_profile.properties.length(len + 1);
      m_profile.properties[len].name = CORBA::string_dup(key);
      m_profile.properties[len].value <<= value;
    }
    void appendStringProperty(const char* key, const char* value);
    void appendProperties(const coil::Properties& prop);

    // Disconnects every connector whose ports no longer answer.
    void checkPorts();

    static std::string generateUUID();

    PortProfile m_profile;
    mutable std::mutex m_profileMutex;
    PortService_var m_objref;
    std::string m_ownerInstanceName;
    int m_connectionLimit;

  private:
    PortBase(const PortBase&);
    PortBase& operator=(const PortBase&);
    // Index of the port after this one in the connector's list. False with
    // the result for the caller when there is none: BAD_PARAMETER if this
    // port is not in the list, RTC_OK if it is the last one.
    bool findNextPort(const ConnectorProfile& connector_profile, CORBA::ULong& next,
                      ReturnCode_t& result) const;
    void deactivateServant();
    void storeConnectorProfile(const ConnectorProfile& connector_profile);
    void eraseConnectorProfile(const char* id);
  };
}

#endif // RTC_PORTBASE_H
