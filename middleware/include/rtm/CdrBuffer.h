// -*- C++ -*-
// The payload of InPortCdr::put: a data struct in plain CDR, without an
// encapsulation or byte-order octet, aligned from its first byte. OpenRTM
// peers send it little-endian, so that is what marshal() produces.
#ifndef RTC_CDRBUFFER_H
#define RTC_CDRBUFFER_H

#include <omniORB4/CORBA.h>
#include <omniORB4/cdrStream.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace RTC
{
  struct PointCloud;
}

namespace quillon
{
  // The bytes of one payload. Storage grows to the largest payload held and
  // is kept: payloads of a steady size are stored without allocating, and
  // two byte buffers trade their storage without copying.
  class CdrBytes
  {
  public:
    CdrBytes() : m_size(0), m_capacity(0) {}
    const CORBA::Octet* data() const { return m_data.get(); }
    CORBA::Octet* data() { return m_data.get(); }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    // Makes room for size bytes, whose content is then undefined: for bytes
    // about to be written over.
    void resizeForOverwrite(size_t size)
    {
      if (size > m_capacity)
        {
          m_data.reset(new CORBA::Octet[size]);
          m_capacity = size;
        }
      m_size = size;
    }
    void assign(const CORBA::Octet* data, size_t size)
    {
      resizeForOverwrite(size);
      if (size != 0)
        {
          std::memcpy(m_data.get(), data, size);
        }
    }
    void swap(CdrBytes& other)
    {
      m_data.swap(other.m_data);
      std::swap(m_size, other.m_size);
      std::swap(m_capacity, other.m_capacity);
    }

  private:
    std::unique_ptr<CORBA::Octet[]> m_data;
    size_t m_size;
    size_t m_capacity;
  };

  // One received payload as stored in an InPort's buffer.
  struct CdrSample
  {
    CdrSample() : littleEndian(true) {}
    void swap(CdrSample& other)
    {
      data.swap(other.data);
      std::swap(littleEndian, other.littleEndian);
    }
    CdrBytes data;
    bool littleEndian;
  };

  // How a data type goes into a payload and out of it: the IDL compiler's
  // marshalling, member by member and element by element.
  template <class DataType>
  struct CdrCodec
  {
    static void encode(const DataType& value, cdrStream& stream) { value >>= stream; }
    static void decode(DataType& value, cdrStream& stream) { value <<= stream; }
  };

  // Point clouds move their points as one block of bytes wherever the
  // points' CDR layout is their memory layout; the same bytes either way.
  template <>
  struct CdrCodec<RTC::PointCloud>
  {
    static void encode(const RTC::PointCloud& value, cdrStream& stream);
    static void decode(RTC::PointCloud& value, cdrStream& stream);
  };

  // Marshals value into stream from its start, in the given byte order.
  template <class DataType>
  void cdrMarshal(const DataType& value, cdrMemoryStream& stream,
                  bool littleEndian = true)
  {
    stream.rewindPtrs();
    stream.setByteSwapFlag(littleEndian);
    CdrCodec<DataType>::encode(value, stream);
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
        CdrCodec<DataType>::decode(value, stream);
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
