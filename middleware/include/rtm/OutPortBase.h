// -*- C++ -*-
// Type-independent part of an output data port: its side of the connection
// protocol and the connectors, with their publishers (push) or the
// OutPortCdr servant peers read from (pull).
#ifndef RTC_OUTPORTBASE_H
#define RTC_OUTPORTBASE_H

#include <rtm/PortBase.h>
#include <rtm/DataPortStatus.h>
#include <omniORB4/cdrStream.h>

#include <memory>
#include <string>
#include <vector>

namespace RTC
{
  class OutPortConnector;

  class OutPortBase : public PortBase
  {
  public:
    OutPortBase(const char* name, const char* data_type);
    virtual ~OutPortBase();

    // Sends the sample bound to the typed port (RTObject_impl::writeAll).
    virtual bool write() = 0;

    // Applies the port's configuration node (port.outport.<name>).
    virtual void init(coil::Properties& prop);

    coil::Properties& properties();
    // Nothing to do: 1.1.2's publishers push whatever the component's state.
    virtual void activateInterfaces();
    virtual void deactivateInterfaces();

    // Adds the serializer endian key before the common protocol runs.
    virtual ReturnCode_t connect(ConnectorProfile& connector_profile)
      throw (CORBA::SystemException);

    size_t connectorCount() const;
    // Per-connector results of the last write, in connector order.
    std::vector<DataPortStatus::Enum> getStatusList() const;

  protected:
    virtual ReturnCode_t publishInterfaces(ConnectorProfile& connector_profile);
    virtual ReturnCode_t subscribeInterfaces(const ConnectorProfile& connector_profile);
    virtual void unsubscribeInterfaces(const ConnectorProfile& connector_profile);

    // Hands the sample marshalled in payload to every connector. False if
    // there is no connector or any connector failed; lost connections are
    // dropped. Callers hold m_writeMutex.
    bool writeCdr(const cdrMemoryStream& payload);

    coil::Properties m_properties;
    mutable std::mutex m_writeMutex;

  private:
    typedef std::shared_ptr<OutPortConnector> ConnectorPtr;
    // Adds connector, replacing one with the same id.
    void addConnector(const ConnectorPtr& connector);
    std::vector<ConnectorPtr> m_connectors;
    mutable std::mutex m_connectorsMutex;
    std::vector<ConnectorPtr> m_sending;           // used by writeCdr only
    std::vector<DataPortStatus::Enum> m_status;
    std::vector<std::string> m_lost;
  };
}

#endif // RTC_OUTPORTBASE_H
