// -*- C++ -*-
// Results of buffer operations, shared by the ring buffer and the ports.
#ifndef RTC_BUFFERSTATUS_H
#define RTC_BUFFERSTATUS_H

namespace RTC
{
  struct BufferStatus
  {
    enum Enum
      {
        BUFFER_OK = 0,
        BUFFER_ERROR,
        BUFFER_FULL,
        BUFFER_EMPTY,
        NOT_SUPPORTED,
        TIMEOUT,
        PRECONDITION_NOT_MET
      };
  };
}

#endif // RTC_BUFFERSTATUS_H
