// Push connections: one InPortCdr servant per connection, all writing into
// the port's single ring buffer. Pull connections: read() fetches from the
// peer's OutPortCdr.
#include <rtm/RTC.h>
#include <rtm/InPortBase.h>
#include <rtm/PortUtil.h>
#include <rtm/idl/DataPortSkel.h>

#include "CdrRingBuffer.h"
#include "PortServants.h"
#include "ReceivedPut.h"

#include <algorithm>

namespace RTC
{
  // The object a peer OutPort calls put() on. It forwards to the port until
  // the connection is dropped; the POA deletes it once deactivated. A put
  // from another process is received into a spare sample, which the port's
  // buffer takes over by trading storage: the spare comes back with the
  // storage of the slot it took, ready for the next put.
  class InPortCorbaCdrProvider
    : public virtual POA_OpenRTM::InPortCdr,
      public virtual PortableServer::RefCountServantBase,
      public quillon::CdrReceiver
  {
  public:
    InPortCorbaCdrProvider(InPortBase& port, const std::string& connectorId)
      : m_port(&port), m_connectorId(connectorId)
    {}

    // Steps in before the skeleton unmarshals the arguments. What isRemotePut() declines goes on
    // to the generated dispatcher, which brings a put to put() below; an accepted one bypasses
    // put() and comes in through putReceived().
    CORBA::Boolean _dispatch(omniCallHandle& handle)
    {
      if (!quillon::isRemotePut(handle))
        {
          return POA_OpenRTM::InPortCdr::_dispatch(handle);
        }
      // Puts at the same time (from several peer threads) each get a
      // sample; only one spare is kept.
      Spare spare(*this);
      quillon::ReceivedPut put(spare.sample, *this);
      handle.upcall(this, put);
      // Tells omniORB that the operation was known and handled; 0 would have it answer the caller
      // with BAD_OPERATION.
      return 1;
    }

    // The lock stays held while the port takes the sample, so detach() waits for a put in progress
    // and no put uses the port once detach() has returned. It also means that puts on one
    // connection enter the port one after another.
    OpenRTM::PortStatus putReceived(quillon::CdrSample& sample)
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      if (m_port == 0)
        {
          return OpenRTM::PORT_ERROR;
        }
      return toPortStatus(m_port->putCdrSample(sample, m_connectorId));
    }

    // The way in for calls the skeleton unmarshals. The status keeps its initial UNKNOWN_ERROR if
    // putCdr() throws, so the peer gets an answer; an exception would make
    // InPortCdrConsumer::put() report CONNECTION_LOST instead.
    OpenRTM::PortStatus put(const OpenRTM::CdrData& data) throw (CORBA::SystemException)
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      if (m_port == 0)
        {
          return OpenRTM::PORT_ERROR;
        }
      DataPortStatus::Enum status(DataPortStatus::UNKNOWN_ERROR);
      try
        {
          status = m_port->putCdr(data.get_buffer(), data.length(), m_connectorId);
        }
      catch (...)
        {
          // Out of memory for the copy: the sample is lost, the link stays.
        }
      return toPortStatus(status);
    }

    // Cuts the link to the port; later calls answer PORT_ERROR.
    void detach()
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      m_port = 0;
    }

  private:
    // The servant's spare sample, lent for one put and given back after it.
    struct Spare
    {
      explicit Spare(InPortCorbaCdrProvider& owner) : owner(owner)
      {
        std::lock_guard<std::mutex> guard(owner.m_spareMutex);
        sample.swap(owner.m_spare);
      }
      ~Spare()
      {
        std::lock_guard<std::mutex> guard(owner.m_spareMutex);
        // Kept only if the place is still free. With puts A and B overlapping, A has the stored
        // sample and B a fresh one; if B gives its bytes back first, A finds the place taken and
        // its storage is freed with this Spare.
        if (owner.m_spare.data.empty())
          {
            owner.m_spare.swap(sample);
          }
      }
      InPortCorbaCdrProvider& owner;
      quillon::CdrSample sample;
    };

    // Turns the port's own status into the IDL's. Values without a case here, such as SEND_FULL or
    // CONNECTION_LOST, reach the peer as UNKNOWN_ERROR.
    static OpenRTM::PortStatus toPortStatus(DataPortStatus::Enum status)
    {
      switch (status)
        {
        case DataPortStatus::PORT_OK:
          return OpenRTM::PORT_OK;
        case DataPortStatus::BUFFER_FULL:
          return OpenRTM::BUFFER_FULL;
        case DataPortStatus::BUFFER_TIMEOUT:
          return OpenRTM::BUFFER_TIMEOUT;
        case DataPortStatus::PORT_ERROR:
          return OpenRTM::PORT_ERROR;
        default:
          return OpenRTM::UNKNOWN_ERROR;
        }
    }

    // Guards m_port and is held for the whole call into the port. m_spareMutex is held just for a
    // swap, so a put can fetch its sample while another one is still writing.
    std::mutex m_mutex;
    InPortBase* m_port;
    std::string m_connectorId;
    std::mutex m_spareMutex;
    quillon::CdrSample m_spare;
  };

  // One entry of the port's connection list, for either direction: servant is set for push and
  // source for pull, never both. Deleting it does not take the servant down; releaseConnection()
  // has to run first.
  struct InPortBase::Connection
  {
    std::string id;
    InPortCorbaCdrProvider* servant;     // push; one reference held by the port
    PortableServer::ObjectId_var oid;
    OpenRTM::OutPortCdr_var source;      // pull: the peer read from
    bool littleEndian;
  };

  InPortBase::InPortBase(const char* name, const char* data_type)
    : PortBase(name), m_buffer(new quillon::CdrRingBuffer())
  {
    appendStringProperty("port.port_type", "DataInPort");
    appendStringProperty("dataport.data_type", data_type);
    appendStringProperty("dataport.subscription_type", "Any");
  }

  // The list is emptied under the lock but released outside it, because releasing waits for puts
  // in progress and those need m_connectionsMutex to look up their connection. A put that comes in
  // between finds its id gone and answers PORT_ERROR.
  InPortBase::~InPortBase()
  {
    std::vector<Connection*> connections;
    {
      std::lock_guard<std::mutex> guard(m_connectionsMutex);
      connections.swap(m_connections);
    }
    for (size_t i(0); i < connections.size(); ++i)
      {
        releaseConnection(*connections[i]);
        delete connections[i];
      }
  }

  void InPortBase::init(coil::Properties& prop)
  {
    initDataPort(m_properties, prop);
    m_buffer->init(quillon::bufferConfigOf(m_properties));
  }

  coil::Properties& InPortBase::properties()
  {
    return m_properties;
  }

  // Nothing to start: servants take puts from publishInterfaces() on, and a pull runs in the
  // reader's own thread.
  void InPortBase::activateInterfaces()
  {
  }

  void InPortBase::deactivateInterfaces()
  {
  }

  ReturnCode_t InPortBase::connect(ConnectorProfile& connector_profile)
    throw (CORBA::SystemException)
  {
    quillon::addDefaultCdrEndian(connector_profile.properties);
    return PortBase::connect(connector_profile);
  }

  size_t InPortBase::connectorCount() const
  {
    std::lock_guard<std::mutex> guard(m_connectionsMutex);
    return m_connections.size();
  }

  // The lock covers the lookup alone, and the byte order is copied out because the Connection
  // pointer is good only under it. The buffer is written without the lock, so a slow write does
  // not hold up lookups by other connections.
  DataPortStatus::Enum InPortBase::putCdr(const CORBA::Octet* data, CORBA::ULong size,
                                          const std::string& connectorId)
  {
    bool littleEndian(true);
    {
      std::lock_guard<std::mutex> guard(m_connectionsMutex);
      Connection* connection(findConnection(connectorId));
      if (connection == 0)
        {
          return DataPortStatus::PORT_ERROR;
        }
      littleEndian = connection->littleEndian;
    }
    return quillon::toPortStatus(quillon::writeCdrSample(*m_buffer, data, size,
                                                         littleEndian));
  }

  DataPortStatus::Enum InPortBase::putCdrSample(::quillon::CdrSample& sample,
                                                const std::string& connectorId)
  {
    {
      std::lock_guard<std::mutex> guard(m_connectionsMutex);
      Connection* connection(findConnection(connectorId));
      if (connection == 0)
        {
          return DataPortStatus::PORT_ERROR;
        }
      sample.littleEndian = connection->littleEndian;
    }
    return quillon::toPortStatus(quillon::swapCdrSample(*m_buffer, sample));
  }

  // For push, creates the servant and puts its reference into the profile for the peer to call;
  // subscribeInterfaces() later sets the byte order. For pull only the checks are made here, and
  // the Connection is created in subscribePull().
  ReturnCode_t InPortBase::publishInterfaces(ConnectorProfile& connector_profile)
  {
    coil::Properties prop(quillon::connectorProperties(m_properties,
                                                       connector_profile.properties,
                                                       "inport"));
    if (prop.getProperty("interface_type") != "corba_cdr")
      {
        return BAD_PARAMETER;
      }
    std::string flow(quillon::normalized(prop.getProperty("dataflow_type")));
    if (flow != "push" && flow != "pull")
      {
        return BAD_PARAMETER;
      }
    if (isConnectionLimitReached())
      {
        return RTC_ERROR;
      }
    if (flow == "pull")
      {
        return RTC_OK;     // the OutPort side provides, see subscribeInterfaces
      }
    std::string id(connector_profile.connector_id);
    Connection* connection(new Connection());
    connection->id = id;
    connection->servant = new InPortCorbaCdrProvider(*this, id);
    connection->littleEndian = true;
    CORBA::Object_var obj(quillon::activateServant(connection->servant, connection->oid));
    OpenRTM::InPortCdr_var ref(quillon::narrowPeer<OpenRTM::InPortCdr>(obj));
    if (CORBA::is_nil(ref)
        || !quillon::publishReference(connector_profile.properties,
                                      "dataport.corba_cdr.inport_ior",
                                      "dataport.corba_cdr.inport_ref", ref.in()))
      {
        releaseConnection(*connection);
        delete connection;
        return RTC_ERROR;
      }
    // The buffer is the port's, shared by its connections: unread samples
    // stay for the next reader unless this connection resizes it.
    m_buffer->init(prop.getNode("buffer"));

    // Last step, so that a failure above leaves the list untouched. A put that arrives earlier
    // under a new id finds no connection and gets PORT_ERROR.
    addConnection(connection);
    return RTC_OK;
  }

  // Takes ownership. A connection with the same id is replaced at its own index instead of being
  // appended, which matters because readSample() and readableSamples() go by m_connections[0]. The
  // old one is released after the lock is dropped, as in the destructor.
  void InPortBase::addConnection(Connection* connection)
  {
    Connection* replaced(0);
    {
      std::lock_guard<std::mutex> guard(m_connectionsMutex);
      std::vector<Connection*>::iterator it(m_connections.begin());
      for (; it != m_connections.end(); ++it)
        {
          if ((*it)->id == connection->id)
            {
              replaced = *it;
              *it = connection;
              break;
            }
        }
      if (replaced == 0)
        {
          m_connections.push_back(connection);
        }
    }
    if (replaced != 0)
      {
        releaseConnection(*replaced);
        delete replaced;
      }
  }

  ReturnCode_t InPortBase::subscribeInterfaces(const ConnectorProfile& connector_profile)
  {
    coil::Properties prop(quillon::connectorProperties(m_properties,
                                                       connector_profile.properties,
                                                       "inport"));
    bool littleEndian(true);
    if (!quillon::parseCdrEndian(prop.getProperty("serializer.cdr.endian"), littleEndian))
      {
        return UNSUPPORTED;
      }
    if (quillon::normalized(prop.getProperty("dataflow_type")) == "pull")
      {
        return subscribePull(connector_profile, littleEndian);
      }
    // Push: the entry exists since publishInterfaces() and only its byte order is still to be set.
    // Without that earlier call there is nothing to complete, hence RTC_ERROR.
    std::lock_guard<std::mutex> guard(m_connectionsMutex);
    Connection* connection(findConnection(std::string(connector_profile.connector_id)));
    if (connection == 0)
      {
        return RTC_ERROR;
      }
    connection->littleEndian = littleEndian;
    return RTC_OK;
  }

  ReturnCode_t InPortBase::subscribePull(const ConnectorProfile& connector_profile,
                                         bool littleEndian)
  {
    bool refNotObject(false);
    CORBA::Object_var obj(quillon::peerObject(connector_profile.properties,
                                              "dataport.corba_cdr.outport_ior",
                                              "dataport.corba_cdr.outport_ref", refNotObject));
    OpenRTM::OutPortCdr_var source(quillon::narrowPeer<OpenRTM::OutPortCdr>(obj));
    if (CORBA::is_nil(source))
      {
        return BAD_PARAMETER;
      }
    Connection* connection(new Connection());
    connection->id = connector_profile.connector_id.in();
    connection->servant = 0;
    connection->source = source._retn();
    connection->littleEndian = littleEndian;
    addConnection(connection);
    return RTC_OK;
  }

  // An unknown id is ignored. Erasing moves later entries up, so removing the first connection
  // also changes which one decides between pull and buffer in readSample().
  void InPortBase::unsubscribeInterfaces(const ConnectorProfile& connector_profile)
  {
    std::string id(connector_profile.connector_id);
    Connection* connection(0);
    {
      std::lock_guard<std::mutex> guard(m_connectionsMutex);
      std::vector<Connection*>::iterator it(m_connections.begin());
      for (; it != m_connections.end(); ++it)
        {
          if ((*it)->id == id)
            {
              connection = *it;
              m_connections.erase(it);
              break;
            }
        }
    }
    if (connection != 0)
      {
        releaseConnection(*connection);
        delete connection;
      }
  }

  size_t InPortBase::readableSamples() const
  {
    {
      std::lock_guard<std::mutex> guard(m_connectionsMutex);
      // A pull connection's samples are with the peer and cannot be counted without a call, so the
      // answer is 0. Without connections it is 0 too, although readSample() would still take what
      // is left in the buffer.
      if (m_connections.empty() || !CORBA::is_nil(m_connections[0]->source))
        {
          return 0;
        }
    }
    return m_buffer->readable();
  }

  // The first connection decides: a pull source is asked directly, otherwise the shared buffer is
  // read. The reference is duplicated under the lock, so the remote call runs without the lock and
  // the reference stays valid if the connection is removed meanwhile.
  BufferStatus::Enum InPortBase::readSample(quillon::CdrSample& sample)
  {
    OpenRTM::OutPortCdr_var source;
    bool littleEndian(true);
    {
      std::lock_guard<std::mutex> guard(m_connectionsMutex);
      if (!m_connections.empty() && !CORBA::is_nil(m_connections[0]->source))
        {
          source = OpenRTM::OutPortCdr::_duplicate(m_connections[0]->source);
          littleEndian = m_connections[0]->littleEndian;
        }
    }
    if (!CORBA::is_nil(source))
      {
        try
          {
            OpenRTM::CdrData_var data;
            OpenRTM::PortStatus status(source->get(data.out()));
            if (status != OpenRTM::PORT_OK)
              {
                // Anything but OK or a timeout reads as empty, the peer's error statuses included.
                return status == OpenRTM::BUFFER_TIMEOUT ? BufferStatus::TIMEOUT
                  : BufferStatus::BUFFER_EMPTY;
              }
            sample.data.assign(data->get_buffer(), data->length());
            sample.littleEndian = littleEndian;
            return BufferStatus::BUFFER_OK;
          }
        catch (...)
          {
            return BufferStatus::BUFFER_ERROR;
          }
      }
    // The sample trades storage with its slot; read back, it is still the
    // one taken last.
    return m_buffer->takeWith([&sample](quillon::CdrSample& slot) { sample.swap(slot); });
  }

  // The caller holds m_connectionsMutex, and may use the pointer only as long as it does.
  InPortBase::Connection* InPortBase::findConnection(const std::string& id)
  {
    for (size_t i(0); i < m_connections.size(); ++i)
      {
        if (m_connections[i]->id == id)
          {
            return m_connections[i];
          }
      }
    return 0;
  }

  // Must be called without m_connectionsMutex. detach() waits for the servant's mutex, which a put
  // holds while it asks for m_connectionsMutex: holding that here would deadlock. A pull
  // connection has no servant, and its source is released when the Connection is deleted.
  void InPortBase::releaseConnection(Connection& connection)
  {
    if (connection.servant == 0)
      {
        return;
      }
    connection.servant->detach();
    // The port's own reference first: the POA drops its one when the last
    // call in progress has finished, and that thread may then delete the
    // servant at once, so nothing here touches it after the deactivation.
    connection.servant->_remove_ref();
    quillon::deactivateServant(connection.oid);
  }
}
