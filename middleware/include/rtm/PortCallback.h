// -*- C++ -*-
// Callback interfaces of the typed data ports.
#ifndef RTC_PORTCALLBACK_H
#define RTC_PORTCALLBACK_H

namespace RTC
{
  // Called with the value about to be written.
  template <class DataType>
  struct OnWrite
  {
    virtual ~OnWrite() {}
    virtual void operator()(const DataType& value) = 0;
  };

  // Replaces the value about to be written.
  template <class DataType>
  struct OnWriteConvert
  {
    virtual ~OnWriteConvert() {}
    virtual DataType operator()(const DataType& value) = 0;
  };

  // Called at the start of every read().
  template <class DataType>
  struct OnRead
  {
    virtual ~OnRead() {}
    virtual void operator()() = 0;
  };

  // Replaces the value just read.
  template <class DataType>
  struct OnReadConvert
  {
    virtual ~OnReadConvert() {}
    virtual DataType operator()(const DataType& value) = 0;
  };
}

#endif // RTC_PORTCALLBACK_H
