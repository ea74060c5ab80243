// -*- C++ -*-
// Typed input data port.
#ifndef RTC_INPORT_H
#define RTC_INPORT_H

#include <rtm/InPortBase.h>
#include <rtm/PortCallback.h>
#include <rtm/DataTypeInfo.h>

namespace RTC
{
  template <class DataType>
  class InPort : public InPortBase
  {
  public:
    // The buffer arguments are kept for source compatibility; each
    // connection's buffer.* properties configure the buffer.
    InPort(const char* name, DataType& value, int bufsize = 64,
           bool read_block = false, bool write_block = false,
           int read_timeout = 0, int write_timeout = 0)
      : InPortBase(name, ::quillon::repositoryId<DataType>().c_str()),
        m_name(name), m_value(value), m_onRead(0), m_onReadConvert(0)
    {
      (void)bufsize;
      (void)read_block;
      (void)write_block;
      (void)read_timeout;
      (void)write_timeout;
    }
    virtual ~InPort() {}

    virtual const char* name() { return m_name.c_str(); }

    virtual bool isNew() { return readableSamples() > 0; }
    virtual bool isEmpty() { return readableSamples() == 0; }

    // Delivers the oldest unread sample into the bound variable, or the last
    // one again when nothing new arrived; false (variable untouched) without
    // connections or if nothing was ever received.
    bool read()
    {
      if (m_onRead != 0)
        {
          (*m_onRead)();
        }
      if (connectorCount() == 0)
        {
          return false;
        }
      if (readSample(m_sample) != BufferStatus::BUFFER_OK)
        {
          return false;
        }
      if (!::quillon::cdrUnmarshal(m_value, m_sample.data.data(),
                                   m_sample.data.size(), m_sample.littleEndian))
        {
          return false;
        }
      if (m_onReadConvert != 0)
        {
          m_value = (*m_onReadConvert)(m_value);
        }
      return true;
    }

    virtual void update() { read(); }

    void operator>>(DataType& rhs)
    {
      read();
      rhs = m_value;
    }

    void setOnRead(OnRead<DataType>* on_read) { m_onRead = on_read; }
    void setOnReadConvert(OnReadConvert<DataType>* on_rconvert)
    {
      m_onReadConvert = on_rconvert;
    }

  private:
    std::string m_name;
    DataType& m_value;
    ::quillon::CdrSample m_sample;
    OnRead<DataType>* m_onRead;
    OnReadConvert<DataType>* m_onReadConvert;
  };
}

#endif // RTC_INPORT_H
