// -*- C++ -*-
// The payload of InPortCdr::put: a data struct in plain CDR, without an
// encapsulation or byte-order octet, aligned from its first byte. OpenRTM
// peers send it little-endian, so that is what marshal() produces.
#ifndef RTC_CDRBUFFER_H
#define RTC_CDRBUFFER_H

#include <omniORB4/CORBA.h>
#include <omniORB4/cdrStream.h>

#include <cstddef>
#include <string>
#include <vector>

namespace quillon
{
  // One received payload as stored in an InPort's buffer.
  struct CdrSample
  {
    CdrSample() : littleEndian(true) {}
    std::vector<CORBA::Octet> data;
    bool littleEndian;
  };

  // Marshals value into stream from its start, in the given byte order.
  template <class DataType>
  void cdrMarshal(const DataType& value, cdrMemoryStream& stream,
                  bool littleEndian = true)
  {
    stream.rewindPtrs();
    stream.setByteSwapFlag(littleEndian);
    value >>= stream;
  }

  // Decodes a payload into value; false (value possibly partly changed) if
  // the bytes do not hold a complete value.
  template <class DataType>
  bool cdrUnmarshal(DataType& value, const CORBA::Octet* data, size_t size,
                    bool littleEndian = true)
  {
    try
      {
        cdrMemoryStream stream(const_cast<CORBA::Octet*>(data), size);
        stream.setByteSwapFlag(littleEndian);
        value <<= stream;
        return true;
      }
    catch (const CORBA::SystemException&)
      {
        return false;
      }
  }

  // Parses the first token of a serializer.cdr.endian value: "little" (or an
  // empty value) gives little-endian, "big" big-endian; anything else fails.
  bool parseCdrEndian(const std::string& value, bool& littleEndian);
}

#endif // RTC_CDRBUFFER_H
