// The ring buffer received and published payloads wait in. A class of its
// own, so that the public port headers can name it without the ring buffer.
#ifndef QUILLON_MIDDLEWARE_CDRRINGBUFFER_H
#define QUILLON_MIDDLEWARE_CDRRINGBUFFER_H

#include <rtm/RTC.h>
#include <rtm/RingBuffer.h>
#include <rtm/CdrBuffer.h>

namespace quillon
{
  class CdrRingBuffer : public RTC::RingBuffer<CdrSample>
  {
  public:
    explicit CdrRingBuffer(const RTC::RingBufferConfig& config = RTC::RingBufferConfig())
      : RTC::RingBuffer<CdrSample>(config)
    {}
  };

  // Copies a payload into the next slot of buffer, reusing the slot's
  // storage.
  inline RTC::BufferStatus::Enum writeCdrSample(CdrRingBuffer& buffer,
                                                const CORBA::Octet* data, size_t size,
                                                bool littleEndian)
  {
    return buffer.writeWith([&](CdrSample& slot)
      {
        slot.data.assign(data, size);
        slot.littleEndian = littleEndian;
      });
  }

  // Stores sample in the next slot by trading storage with it: sample gets
  // the slot's old storage back, to receive the next payload into.
  inline RTC::BufferStatus::Enum swapCdrSample(CdrRingBuffer& buffer, CdrSample& sample)
  {
    return buffer.writeWith([&sample](CdrSample& slot) { slot.swap(sample); });
  }
}

#endif // QUILLON_MIDDLEWARE_CDRRINGBUFFER_H
