// OutPort connections. write() marshals once and hands the
// bytes to every connector; a connector whose peer is lost is disconnected
// right after the write.
#include <rtm/RTC.h>
#include <rtm/OutPortBase.h>
#include <rtm/PortUtil.h>

#include "OutPortConnector.h"
#include "PortServants.h"

namespace RTC
{
  OutPortBase::OutPortBase(const char* name, const char* data_type)
    : PortBase(name)
  {
    appendStringProperty("port.port_type", "DataOutPort");
    appendStringProperty("dataport.data_type", data_type);
    appendStringProperty("dataport.subscription_type", "flush,new,periodic");
  }

  OutPortBase::~OutPortBase()
  {
    std::vector<ConnectorPtr> connectors;
    {
      std::lock_guard<std::mutex> guard(m_connectorsMutex);
      connectors.swap(m_connectors);
    }
    // Destroyed after the lock is released, since ending a connector may wait for its publisher's
    // thread.
    connectors.clear();
  }

  void OutPortBase::init(coil::Properties& prop)
  {
    initDataPort(m_properties, prop);
  }

  coil::Properties& OutPortBase::properties()
  {
    return m_properties;
  }

  // Does nothing: connectors are made per connection, in publishInterfaces() or
  // subscribeInterfaces().
  void OutPortBase::activateInterfaces()
  {
  }

  void OutPortBase::deactivateInterfaces()
  {
  }

  ReturnCode_t OutPortBase::connect(ConnectorProfile& connector_profile)
    throw (CORBA::SystemException)
  {
    // Works on the profile in place and before PortBase::connect(), so the base class already gets
    // the completed properties.
    quillon::addDefaultCdrEndian(connector_profile.properties);
    return PortBase::connect(connector_profile);
  }

  size_t OutPortBase::connectorCount() const
  {
    std::lock_guard<std::mutex> guard(m_connectorsMutex);
    return m_connectors.size();
  }

  // Entry i is the status of the i-th connector in the last write that had connectors.
  // m_writeMutex keeps the copy from being taken in the middle of a write.
  std::vector<DataPortStatus::Enum> OutPortBase::getStatusList() const
  {
    std::lock_guard<std::mutex> guard(m_writeMutex);
    return m_status;
  }

  // Only a pull connection gets its connector here; for push the InPort is the provider and
  // subscribeInterfaces() makes the connector. BAD_PARAMETER stands for properties that do not
  // fit, RTC_ERROR for a limit reached or a provider that could not be set up.
  ReturnCode_t OutPortBase::publishInterfaces(ConnectorProfile& connector_profile)
  {
    coil::Properties prop(quillon::connectorProperties(m_properties,
                                                       connector_profile.properties,
                                                       "outport"));
    std::string flow(quillon::normalized(prop.getProperty("dataflow_type")));
    if (flow != "push" && flow != "pull")
      {
        return BAD_PARAMETER;
      }
    // Checked for push as well, although nothing is added yet: subscribeInterfaces() does not
    // check the limit again.
    if (isConnectionLimitReached())
      {
        return RTC_ERROR;
      }
    if (flow == "push")
      {
        return RTC_OK;
      }
    // Pull: this side provides the OutPortCdr the InPort reads from.
    if (prop.getProperty("interface_type") != "corba_cdr")
      {
        return BAD_PARAMETER;
      }
    OpenRTM::OutPortCdr_var ref;
    ConnectorPtr connector(OutPortConnector::createPull(std::string(connector_profile.connector_id),
                                                        prop, ref));
    if (!connector)
      {
        return RTC_ERROR;
      }
    if (!quillon::publishReference(connector_profile.properties,
                                   "dataport.corba_cdr.outport_ior",
                                   "dataport.corba_cdr.outport_ref", ref.in()))
      {
        return RTC_ERROR;
      }
    // Added last, so a connector whose reference could not be published never enters the list and
    // is dropped on return.
    addConnector(connector);
    return RTC_OK;
  }

  ReturnCode_t OutPortBase::subscribeInterfaces(const ConnectorProfile& connector_profile)
  {
    coil::Properties prop(quillon::connectorProperties(m_properties,
                                                       connector_profile.properties,
                                                       "outport"));
    std::string flow(quillon::normalized(prop.getProperty("dataflow_type")));
    if (flow == "pull")
      {
        // The pull connector must already be there from publishInterfaces(), so this only looks up
        // its id; a missing one means that step did not take place or the connection has gone
        // since.
        std::lock_guard<std::mutex> guard(m_connectorsMutex);
        for (size_t i(0); i < m_connectors.size(); ++i)
          {
            if (m_connectors[i]->id() == connector_profile.connector_id.in())
              {
                return RTC_OK;
              }
          }
        return RTC_ERROR;
      }
    if (flow != "push")
      {
        return BAD_PARAMETER;
      }
    if (prop.getProperty("interface_type") != "corba_cdr")
      {
        return BAD_PARAMETER;
      }

    // An OpenRTM OutPort accepts a connection whose only reference is not
    // an object at all, and drops it at the first write: so does this one.
    bool targetless(false);
    CORBA::Object_var obj(quillon::peerObject(connector_profile.properties,
                                              "dataport.corba_cdr.inport_ior",
                                              "dataport.corba_cdr.inport_ref", targetless));
    OpenRTM::InPortCdr_var inport(quillon::narrowPeer<OpenRTM::InPortCdr>(obj));
    // A nil InPort passes only when peerObject() set targetless; otherwise the connection is
    // refused.
    if (CORBA::is_nil(inport) && !targetless)
      {
        return BAD_PARAMETER;
      }

    std::string id(connector_profile.connector_id);
    ConnectorPtr connector(OutPortConnector::create(id, inport, prop));
    if (!connector)
      {
        return BAD_PARAMETER;
      }
    addConnector(connector);
    return RTC_OK;
  }

  // Keeps ids unique: a connector with the same id is replaced, and the new one goes to the end of
  // the list.
  void OutPortBase::addConnector(const ConnectorPtr& connector)
  {
    // Declared before guard, so it is destroyed after it: the old connector is released once the
    // mutex is free. Swapping the two lines would release it under the lock.
    ConnectorPtr replaced;
    std::lock_guard<std::mutex> guard(m_connectorsMutex);
    for (size_t i(0); i < m_connectors.size(); ++i)
      {
        if (m_connectors[i]->id() == connector->id())
          {
            replaced = m_connectors[i];
            m_connectors.erase(m_connectors.begin() + i);
            break;
          }
      }
    m_connectors.push_back(connector);
  }

  // An unknown id is ignored. A write in progress may still hold the connector in m_sending, in
  // which case it lives until that list is cleared.
  void OutPortBase::unsubscribeInterfaces(const ConnectorProfile& connector_profile)
  {
    std::string id(connector_profile.connector_id);
    // Released out of the lock: the end of its publisher's thread may wait
    // for a put() in progress.
    ConnectorPtr removed;
    {
      std::lock_guard<std::mutex> guard(m_connectorsMutex);
      for (size_t i(0); i < m_connectors.size(); ++i)
        {
          if (m_connectors[i]->id() == id)
            {
              removed = m_connectors[i];
              m_connectors.erase(m_connectors.begin() + i);
              break;
            }
        }
    }
  }

  // Uses the members m_sending, m_status and m_lost as working storage and does not lock
  // m_writeMutex itself, so the caller must hold it. Returns true only if there was a connector
  // and each one answered PORT_OK.
  bool OutPortBase::writeCdr(const cdrMemoryStream& payload)
  {
    {
      std::lock_guard<std::mutex> guard(m_connectorsMutex);
      // Writing goes through this copy, so m_connectorsMutex is not held during a slow write and
      // connections can be added or removed meanwhile.
      m_sending = m_connectors;
    }
    if (m_sending.empty())
      {
        return false;
      }
    const CORBA::Octet* data(static_cast<const CORBA::Octet*>(payload.bufPtr()));
    CORBA::ULong size(payload.bufSize());
    bool result(true);
    // Matches the list being written, so no entries of an earlier, longer write remain.
    m_status.resize(m_sending.size());
    m_lost.clear();
    for (size_t i(0); i < m_sending.size(); ++i)
      {
        DataPortStatus::Enum status(m_sending[i]->write(data, size));
        m_status[i] = status;
        if (status == DataPortStatus::PORT_OK)
          {
            continue;
          }
        // A failure does not stop the loop. With the answers PORT_OK, CONNECTION_LOST and PORT_OK,
        // all three connectors get the payload, one id goes to m_lost and the result is false.
        result = false;
        if (status == DataPortStatus::CONNECTION_LOST)
          {
            m_lost.push_back(m_sending[i]->id());
          }
      }
    // Cleared before the disconnects, so that this copy does not keep the lost connectors alive
    // after their removal.
    m_sending.clear();
    for (size_t i(0); i < m_lost.size(); ++i)
      {
        // Done after the loop and without m_connectorsMutex, which unsubscribeInterfaces() locks
        // to remove a connector; the mutex is not recursive.
        disconnect(m_lost[i].c_str());
      }
    return result;
  }
}
