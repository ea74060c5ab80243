// InPortCdr::put as it comes from another process: the CdrData is received
// straight into a sample's reusable storage, where the IDL compiler's
// skeleton would make a sequence of its own for every call (a fresh
// allocation the size of the payload) that the port then copies into its
// buffer. A servant hands remote puts to this descriptor from its
// _dispatch; calls within the process keep the skeleton's path, where the
// ORB passes the caller's own sequence.
#ifndef QUILLON_MIDDLEWARE_RECEIVEDPUT_H
#define QUILLON_MIDDLEWARE_RECEIVEDPUT_H

#include <rtm/RTC.h>
#include <rtm/CdrBuffer.h>
#include <rtm/idl/DataPortSkel.h>

#include <omniORB4/callDescriptor.h>
#include <omniORB4/callHandle.h>

namespace quillon
{
  // What takes a received payload.
  class CdrReceiver
  {
  public:
    virtual ~CdrReceiver() {}
    // Stores the payload; may trade sample's storage for other storage.
    virtual OpenRTM::PortStatus putReceived(CdrSample& sample) = 0;
  };

  class ReceivedPut : public omniCallDescriptor
  {
  public:
    // The payload goes into sample, then to receiver.
    ReceivedPut(CdrSample& sample, CdrReceiver& receiver);

    void unmarshalArguments(cdrStream& stream);
    void marshalReturnedValues(cdrStream& stream);

  private:
    static void call(omniCallDescriptor* descriptor, omniServant* servant);

    CdrSample& m_sample;
    CdrReceiver& m_receiver;
    bool m_lost;                    // no storage for the payload
    OpenRTM::PortStatus m_result;
  };

  // True for a request of another process (one the ORB unmarshals) for the
  // operation "put".
  bool isRemotePut(omniCallHandle& handle);
}

#endif // QUILLON_MIDDLEWARE_RECEIVEDPUT_H
