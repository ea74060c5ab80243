// -*- C++ -*-
// Fixed-length ring buffer with the write-full and read-empty policies of a
// data port connection. Slots are reused, so samples of a steady size are
// stored without allocating.
#ifndef RTC_RINGBUFFER_H
#define RTC_RINGBUFFER_H

#include <rtm/BufferStatus.h>
#include <coil/Properties.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace RTC
{
  struct RingBufferConfig
  {
    enum FullPolicy { FULL_OVERWRITE, FULL_DO_NOTHING, FULL_BLOCK };
    enum EmptyPolicy { EMPTY_READBACK, EMPTY_DO_NOTHING, EMPTY_BLOCK };

    RingBufferConfig()
      : length(8), fullPolicy(FULL_OVERWRITE), writeTimeout(1.0),
        emptyPolicy(EMPTY_READBACK), readTimeout(1.0)
    {}
    size_t length;
    FullPolicy fullPolicy;
    double writeTimeout;    // seconds, for FULL_BLOCK
    EmptyPolicy emptyPolicy;
    double readTimeout;     // seconds, for EMPTY_BLOCK
  };
}

namespace quillon
{
  // Reads length, write.full_policy, write.timeout, read.empty_policy and
  // read.timeout from a "buffer" node; absent or invalid entries keep the
  // values of base.
  RTC::RingBufferConfig parseRingBufferConfig(const coil::Properties& bufferNode,
                                              const RTC::RingBufferConfig& base
                                              = RTC::RingBufferConfig());
  // True when a "buffer" node names a valid (positive) length.
  bool namesBufferLength(const coil::Properties& bufferNode);
}

namespace quillon
{
  // The configuration of prop's "buffer" node; the defaults without one.
  RTC::RingBufferConfig bufferConfigOf(const coil::Properties& prop);
}

namespace RTC
{
  template <class DataType>
  class RingBuffer
  {
  public:
    explicit RingBuffer(const RingBufferConfig& config = RingBufferConfig())
      : m_writeCount(0)
    {
      reset(config);
    }

    // Applies a new configuration and drops the stored samples.
    void init(const RingBufferConfig& config)
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      reset(config);
      m_notFull.notify_all();
    }

    // What a new connection does to a port's buffer: the settings its
    // "buffer" node names replace the current ones, the others stay. Naming
    // a length resizes the buffer and drops what it holds; otherwise unread
    // samples survive.
    void init(const coil::Properties& bufferNode)
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      RingBufferConfig config(quillon::parseRingBufferConfig(bufferNode, m_config));
      if (quillon::namesBufferLength(bufferNode))
        {
          reset(config);
        }
      else
        {
          m_config = config;
        }
      m_notFull.notify_all();
      m_notEmpty.notify_all();
    }

    RingBufferConfig config() const
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      return m_config;
    }

    size_t length() const
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      return m_slots.size();
    }
    size_t readable() const
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      return m_fill;
    }
    bool empty() const { return readable() == 0; }
    bool full() const
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      return m_fill == m_slots.size();
    }

    BufferStatus::Enum write(const DataType& value)
    {
      return writeWith([&value](DataType& slot) { slot = value; });
    }
    BufferStatus::Enum read(DataType& value)
    {
      return readWith([&value](const DataType& slot) { value = slot; });
    }

    // Fills the next slot in place with fill(DataType&).
    template <class Fill>
    BufferStatus::Enum writeWith(Fill fill)
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      if (m_fill == m_slots.size())
        {
          switch (m_config.fullPolicy)
            {
            case RingBufferConfig::FULL_OVERWRITE:
              m_read = (m_read + 1) % m_slots.size();
              --m_fill;
              break;
            case RingBufferConfig::FULL_DO_NOTHING:
              return BufferStatus::BUFFER_FULL;
            case RingBufferConfig::FULL_BLOCK:
              if (!m_notFull.wait_for(lock, toDuration(m_config.writeTimeout),
                                      [this] { return m_fill < m_slots.size(); }))
                {
                  return BufferStatus::TIMEOUT;
                }
              break;
            }
        }
      fill(m_slots[m_write]);
      m_write = (m_write + 1) % m_slots.size();
      ++m_fill;
      ++m_writeCount;
      m_notEmpty.notify_one();
      return BufferStatus::BUFFER_OK;
    }

    // Hands the next slot to take(const DataType&). When empty with the
    // read-back policy, the last sample read is handed out again (if any
    // sample was ever written).
    template <class Take>
    BufferStatus::Enum readWith(Take take)
    {
      return readSlot([&take](DataType& slot) { take(slot); },
                      [&take](DataType& last) { take(last); });
    }

    // Hands the next slot to take(DataType&), which may take its contents
    // over and leave others in their place; a read-back hands out nothing,
    // since the caller holds what it took last. A buffer read this way is
    // read this way only.
    template <class Take>
    BufferStatus::Enum takeWith(Take take)
    {
      return readSlot(take, [](DataType&) {});
    }

  private:
    static std::chrono::microseconds toDuration(double seconds)
    {
      if (seconds < 0.0)
        {
          seconds = 0.0;
        }
      return std::chrono::microseconds(static_cast<long long>(seconds * 1e6));
    }
    // next(slot) for the oldest unread sample, readBack(slot) with the slot
    // read last when the read-back policy applies.
    template <class Next, class ReadBack>
    BufferStatus::Enum readSlot(Next next, ReadBack readBack)
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      if (m_fill == 0)
        {
          switch (m_config.emptyPolicy)
            {
            case RingBufferConfig::EMPTY_READBACK:
              if (m_writeCount == 0)
                {
                  return BufferStatus::BUFFER_EMPTY;
                }
              readBack(m_slots[(m_read + m_slots.size() - 1) % m_slots.size()]);
              return BufferStatus::BUFFER_OK;
            case RingBufferConfig::EMPTY_DO_NOTHING:
              return BufferStatus::BUFFER_EMPTY;
            case RingBufferConfig::EMPTY_BLOCK:
              if (!m_notEmpty.wait_for(lock, toDuration(m_config.readTimeout),
                                       [this] { return m_fill > 0; }))
                {
                  return BufferStatus::TIMEOUT;
                }
              break;
            }
        }
      next(m_slots[m_read]);
      m_read = (m_read + 1) % m_slots.size();
      --m_fill;
      m_notFull.notify_one();
      return BufferStatus::BUFFER_OK;
    }

    void reset(const RingBufferConfig& config)
    {
      m_config = config;
      if (m_config.length == 0)
        {
          m_config.length = 1;
        }
      m_slots.resize(m_config.length);
      m_read = 0;
      m_write = 0;
      m_fill = 0;
      m_writeCount = 0;
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_notFull;
    std::condition_variable m_notEmpty;
    RingBufferConfig m_config;
    std::vector<DataType> m_slots;
    size_t m_read;
    size_t m_write;
    size_t m_fill;
    unsigned long long m_writeCount;
  };
}

#endif // RTC_RINGBUFFER_H
