// -*- C++ -*-
// Typed output data port.
#ifndef RTC_OUTPORT_H
#define RTC_OUTPORT_H

#include <rtm/OutPortBase.h>
#include <rtm/PortCallback.h>
#include <rtm/DataTypeInfo.h>
#include <rtm/CdrBuffer.h>
#include <rtm/PortUtil.h>

#include <memory>

#include <sys/time.h>

namespace RTC
{
  template <class DataType>
  class OutPort : public OutPortBase
  {
  public:
    OutPort(const char* name, DataType& value)
      : OutPortBase(name, ::quillon::repositoryId<DataType>().c_str()),
        m_value(value), m_onWrite(0), m_onWriteConvert(0), m_written(false)
    {
      addProperty("dataport.data_value", value);
    }
    virtual ~OutPort() {}

    // Keeps value as the port's dataport.data_value and sends it on every
    // connection; false without connections or when any connection failed.
    // The sample is kept only in its marshalled form, in a buffer reused
    // from write to write: the profile's Any is built when a profile is
    // asked for, so a write allocates nothing once the buffers are sized.
    virtual bool write(DataType& value)
    {
      if (m_onWrite != 0)
        {
          (*m_onWrite)(value);
        }
      std::lock_guard<std::mutex> guard(m_writeMutex);
      {
        std::lock_guard<std::mutex> valueGuard(m_valueMutex);
        ::quillon::cdrMarshal(value, m_lastValue);
        m_written = true;
      }
      if (connectorCount() == 0)
        {
          return false;     // kept for the profile; nothing to convert or send
        }
      if (m_onWriteConvert != 0)
        {
          ::quillon::cdrMarshal((*m_onWriteConvert)(value), m_converted);
          return writeCdr(m_converted);
        }
      return writeCdr(m_lastValue);
    }

    virtual bool write() { return write(m_value); }

    bool operator<<(DataType& value) { return write(value); }

    void setOnWrite(OnWrite<DataType>* on_write) { m_onWrite = on_write; }
    void setOnWriteConvert(OnWriteConvert<DataType>* on_wconvert)
    {
      m_onWriteConvert = on_wconvert;
    }

  protected:
    virtual void completeProfile(PortProfile& profile) const
    {
      std::unique_ptr<DataType> last(new DataType());
      {
        std::lock_guard<std::mutex> guard(m_valueMutex);
        if (!m_written
            || !::quillon::cdrUnmarshal(*last,
                                        static_cast<const CORBA::Octet*>(m_lastValue.bufPtr()),
                                        m_lastValue.bufSize()))
          {
            return;
          }
      }
      CORBA::Long index(::quillon::findName(profile.properties, "dataport.data_value"));
      if (index >= 0)
        {
          // The Any takes the decoded sample over: no second copy of a frame.
          profile.properties[index].value <<= last.release();
        }
    }

  private:
    DataType& m_value;
    OnWrite<DataType>* m_onWrite;
    OnWriteConvert<DataType>* m_onWriteConvert;
    // The last sample written, as given. Only write() changes it, under
    // m_writeMutex, so sending it needs no other lock; m_valueMutex keeps a
    // profile query from reading it while it is being marshalled, without
    // waiting for a put() in progress.
    cdrMemoryStream m_lastValue;
    bool m_written;
    mutable std::mutex m_valueMutex;
    cdrMemoryStream m_converted;     // the sample after OnWriteConvert
  };
}

// Stamps data.tm with the current wall-clock time.
template <class DataType>
void setTimestamp(DataType& data)
{
  struct timeval now;
  gettimeofday(&now, 0);
  data.tm.sec = static_cast<CORBA::ULong>(now.tv_sec);
  data.tm.nsec = static_cast<CORBA::ULong>(now.tv_usec) * 1000;
}

#endif // RTC_OUTPORT_H
