// -*- C++ -*-
// Type-independent part of an input data port: its side of the connection
// protocol (InPortCdr servants for push, OutPortCdr references for pull) and
// the ring buffer shared by all push connections of the port.
#ifndef RTC_INPORTBASE_H
#define RTC_INPORTBASE_H

#include <rtm/PortBase.h>
#include <rtm/DataPortStatus.h>
#include <rtm/BufferStatus.h>
#include <rtm/CdrBuffer.h>

#include <memory>
#include <string>
#include <vector>

namespace quillon
{
  class CdrRingBuffer;
}

namespace RTC
{
  class InPortBase : public PortBase
  {
  public:
    InPortBase(const char* name, const char* data_type);
    virtual ~InPortBase();

    // Applies the port's configuration node (port.inport.<name>).
    virtual void init(coil::Properties& prop);
    virtual bool read() = 0;

    coil::Properties& properties();
    virtual void activateInterfaces();
    virtual void deactivateInterfaces();

    // Adds the serializer endian key before the common protocol runs.
    virtual ReturnCode_t connect(ConnectorProfile& connector_profile)
      throw (CORBA::SystemException);

    // Number of live connections.
    size_t connectorCount() const;

    // Called by the InPortCdr servants: putCdr copies the payload,
    // putCdrSample stores the sample by trading storage with a slot of the
    // buffer (sample then holds the slot's old storage).
    DataPortStatus::Enum putCdr(const CORBA::Octet* data, CORBA::ULong size,
                                const std::string& connectorId);
    DataPortStatus::Enum putCdrSample(::quillon::CdrSample& sample,
                                      const std::string& connectorId);

  protected:
    virtual ReturnCode_t publishInterfaces(ConnectorProfile& connector_profile);
    virtual ReturnCode_t subscribeInterfaces(const ConnectorProfile& connector_profile);
    virtual void unsubscribeInterfaces(const ConnectorProfile& connector_profile);

    // Unread samples in the shared buffer (0 without connections, and for
    // a first connection in pull mode, whose samples stay at the peer).
    size_t readableSamples() const;
    // Takes the next sample from the shared buffer, trading storage with
    // its slot, or fetches one from the peer when the first connection
    // pulls. A read-back leaves sample as it is: the one taken last.
    BufferStatus::Enum readSample(::quillon::CdrSample& sample);

    coil::Properties m_properties;
    std::unique_ptr< ::quillon::CdrRingBuffer> m_buffer;

  private:
    struct Connection;
    Connection* findConnection(const std::string& id);
    void addConnection(Connection* connection);
    ReturnCode_t subscribePull(const ConnectorProfile& connector_profile, bool littleEndian);
    void releaseConnection(Connection& connection);

    std::vector<Connection*> m_connections;
    mutable std::mutex m_connectionsMutex;
  };
}

#endif // RTC_INPORTBASE_H
