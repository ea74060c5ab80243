// -*- C++ -*-
// Results of data port operations.
#ifndef RTC_DATAPORTSTATUS_H
#define RTC_DATAPORTSTATUS_H

namespace RTC
{
  struct DataPortStatus
  {
    // The numbers differ from RTC::BufferStatus: BUFFER_FULL is 3 here but 2 there, so a buffer
    // result must be mapped by name, not cast.
    enum Enum
      {
        PORT_OK = 0,
        PORT_ERROR,
        BUFFER_ERROR,
        BUFFER_FULL,
        BUFFER_EMPTY,
        BUFFER_TIMEOUT,
        SEND_FULL,
        SEND_TIMEOUT,
        RECV_EMPTY,
        RECV_TIMEOUT,
        INVALID_ARGS,
        PRECONDITION_NOT_MET,
        CONNECTION_LOST,
        UNKNOWN_ERROR
      };
    static const char* toString(Enum status);
  };
}

#endif // RTC_DATAPORTSTATUS_H
