#include "ReceivedPut.h"

#include <cstring>
#include <new>

namespace quillon
{
  namespace
  {
    const char* const noUserExceptions[] = {0};
  }

  ReceivedPut::ReceivedPut(CdrSample& sample, CdrReceiver& receiver)
    : omniCallDescriptor(&ReceivedPut::call, "put", 4, 0, noUserExceptions, 0, 1),
      m_sample(sample), m_receiver(receiver), m_lost(false), m_result(OpenRTM::PORT_ERROR)
  {}

  void ReceivedPut::unmarshalArguments(cdrStream& stream)
  {
    // A CdrData: its length, then its octets (omniORB reads large arrays
    // from the connection into the destination directly).
    CORBA::ULong length;
    length <<= stream;
    if (!stream.checkInputOverrun(1, length))
      {
        throw CORBA::MARSHAL(0, CORBA::COMPLETED_NO);
      }
    try
      {
        m_sample.data.resizeForOverwrite(length);
      }
    catch (const std::bad_alloc&)
      {
        // No room for the sample: it is lost, the link stays.
        stream.skipInput(length);
        m_lost = true;
        return;
      }
    if (length != 0)
      {
        stream.get_octet_array(m_sample.data.data(), static_cast<int>(length));
      }
  }

  void ReceivedPut::marshalReturnedValues(cdrStream& stream)
  {
    m_result >>= stream;
  }

  void ReceivedPut::call(omniCallDescriptor* descriptor, omniServant*)
  {
    ReceivedPut* put(static_cast<ReceivedPut*>(descriptor));
    put->m_result = put->m_lost ? OpenRTM::UNKNOWN_ERROR : put->m_receiver.putReceived(put->m_sample);
  }

  bool isRemotePut(omniCallHandle& handle)
  {
    return handle.iop_s() != 0 && std::strcmp(handle.operation_name(), "put") == 0;
  }
}
