/*
 * Carries samples written to one OutPort connection to the peer InPort. OutPortConnector::write()
 * hands the bytes to the publisher chosen at creation: one calls put() on the spot, one buffers
 * them for a thread of its own, and one buffers them until the peer calls get(). The push
 * publishers share the connector's InPortCdrConsumer by reference, so the consumer must outlive
 * them. In the threaded one, m_mutex guards the running and lost flags, while samples pass through
 * the ring buffer. Both create functions return 0 rather than a half-built connector.
 */
#include "OutPortConnector.h"
#include "PortServants.h"

#include <rtm/RTC.h>
#include <rtm/PortUtil.h>
#include <coil/stringutil.h>

#include <chrono>
#include <cstring>

namespace RTC
{
  // The reference is duplicated because the _var member releases what it holds, and the caller
  // keeps its own count.
  InPortCdrConsumer::InPortCdrConsumer(OpenRTM::InPortCdr_ptr ref)
    : m_ref(OpenRTM::InPortCdr::_duplicate(ref))
  {}

  DataPortStatus::Enum InPortCdrConsumer::put(const CORBA::Octet* data, CORBA::ULong size)
  {
    if (CORBA::is_nil(m_ref))
      {
        return DataPortStatus::CONNECTION_LOST;     // connected without a target
      }
    try
      {
        // Borrows the caller's bytes: no copy before marshalling.
        const OpenRTM::CdrData payload(size, size, const_cast<CORBA::Octet*>(data), false);
        // The peer's full and timed-out buffer statuses become SEND_FULL and SEND_TIMEOUT. The
        // default takes in whatever has no case, such as UNKNOWN_ERROR.
        switch (m_ref->put(payload))
          {
          case OpenRTM::PORT_OK:
            return DataPortStatus::PORT_OK;
          case OpenRTM::PORT_ERROR:
            return DataPortStatus::PORT_ERROR;
          case OpenRTM::BUFFER_FULL:
            return DataPortStatus::SEND_FULL;
          case OpenRTM::BUFFER_TIMEOUT:
            return DataPortStatus::SEND_TIMEOUT;
          default:
            return DataPortStatus::UNKNOWN_ERROR;
          }
      }
    catch (...)
      {
        // Every exception ends here, whatever its cause. PublisherThreaded makes this result
        // permanent, while PublisherFlush keeps no state and calls the peer again on the next
        // write.
        return DataPortStatus::CONNECTION_LOST;
      }
  }

  PublisherFlush::PublisherFlush(InPortCdrConsumer& consumer)
    : m_consumer(consumer)
  {}

  DataPortStatus::Enum PublisherFlush::write(const CORBA::Octet* data, CORBA::ULong size)
  {
    // The writer waits for the whole remote call and gets the peer's own answer, which the
    // buffering publishers cannot give.
    return m_consumer.put(data, size);
  }

  namespace
  {
    PublisherThreaded::Policy parsePolicy(const std::string& text)
    {
      std::string policy(quillon::normalized(text));
      if (policy == "all")
        {
          return PublisherThreaded::POLICY_ALL;
        }
      if (policy == "fifo")
        {
          return PublisherThreaded::POLICY_FIFO;
        }
      if (policy == "skip")
        {
          return PublisherThreaded::POLICY_SKIP;
        }
      // Any other text means "new", so a misspelt policy is accepted, unlike an unknown
      // subscription type, which create() refuses.
      return PublisherThreaded::POLICY_NEW;
    }

    RingBufferConfig publisherBufferConfig(const coil::Properties& prop)
    {
      // The policy is overwritten after the properties are read, so no configured read policy gets
      // through. The loops in push() end only when takeWith() stops answering BUFFER_OK.
      RingBufferConfig config(quillon::bufferConfigOf(prop));
      // The publisher drains its buffer; it must never re-send a sample.
      config.emptyPolicy = RingBufferConfig::EMPTY_DO_NOTHING;
      return config;
    }
  }

  PublisherThreaded::PublisherThreaded(InPortCdrConsumer& consumer, Mode mode,
                                       const coil::Properties& prop)
    : m_consumer(consumer), m_mode(mode),
      m_policy(parsePolicy(prop.getProperty("publisher.push_policy", "new"))),
      m_skipCount(0), m_skipPhase(0), m_period(0.01),
      m_buffer(publisherBufferConfig(prop)),
      m_running(false), m_lost(false)
  {
    unsigned long skip(0);
    // Text that does not convert leaves the count at 0, which makes the skip policy send every
    // sample.
    if (coil::stringTo(skip, prop.getProperty("publisher.skip_count", "0").c_str()))
      {
        m_skipCount = skip;
      }
    double rate(0.0);
    if (coil::stringTo(rate, prop.getProperty("publisher.push_rate", "100.0").c_str())
        && rate > 0.0)
      {
        // The rate is in pushes per second: 100.0 gives a period of 0.01 s. A zero, negative or
        // unreadable rate keeps the 0.01 set above, which also avoids a division by zero.
        m_period = 1.0 / rate;
      }
    // Both run from the connection on, the writer's state aside, as 1.1.2's
    // do (seen: pushes before the first activation and after a deactivation).
    startThread();
  }

  PublisherThreaded::~PublisherThreaded()
  {
    // The thread uses the buffer, the mutex and the consumer, so it must have ended before the
    // members are destroyed.
    stopThread();
  }

  DataPortStatus::Enum PublisherThreaded::write(const CORBA::Octet* data, CORBA::ULong size)
  {
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      // A lost connection is reported by the first write after the push that found it, since the
      // write that supplied the sample has long returned.
      if (m_lost)
        {
          return DataPortStatus::CONNECTION_LOST;
        }
    }
    BufferStatus::Enum status(quillon::writeCdrSample(m_buffer, data, size, true));
    // The sample is in the buffer before the signal, so a thread woken by it finds the data.
    // Periodic mode needs no signal, as its thread wakes by the clock.
    if (m_mode == MODE_NEW)
      {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_wake.notify_one();
      }
    return quillon::toPortStatus(status);
  }


  void PublisherThreaded::startThread()
  {
    std::lock_guard<std::mutex> threadGuard(m_threadMutex);
    if (m_thread.joinable())
      {
        return;
      }
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      // Set before the thread exists, since run() returns at once when it finds m_running false.
      m_running = true;
    }
    m_thread = std::thread(&PublisherThreaded::run, this);
  }

  void PublisherThreaded::stopThread()
  {
    std::lock_guard<std::mutex> threadGuard(m_threadMutex);
    if (!m_thread.joinable())
      {
        return;
      }
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      // Changed under m_mutex, so the thread cannot test the flag, miss the change and then wait
      // without being notified.
      m_running = false;
      m_wake.notify_one();
    }
    // Joined after m_mutex is released, because the thread needs that mutex to leave its wait. A
    // put() in progress is waited for.
    m_thread.join();
  }

  void PublisherThreaded::run()
  {
    try
      {
        std::chrono::steady_clock::time_point next(std::chrono::steady_clock::now());
        for (;;)
          {
            {
              std::unique_lock<std::mutex> lock(m_mutex);
              // Both waits are entered and left with the lock held. The block then releases it
              // before push(), so a slow peer does not hold up write() on m_mutex.
              const bool running(m_mode == MODE_NEW ? waitNew(lock) : waitPeriodic(lock, next));
              if (!running)
                {
                  return;
                }
              if (m_lost)
                {
                  // Once lost, the connection is not tried again. The thread only goes back to
                  // waiting until stopThread() ends it.
                  continue;
                }
            }
            push();
          }
      }
    catch (...)
      {
        // Unwinding has already released the lock taken in the loop, so it can be taken again
        // here. The thread ends, and later writes answer CONNECTION_LOST.
        std::lock_guard<std::mutex> guard(m_mutex);
        m_lost = true;
      }
  }

  // No flag records a write: only one that signals while the thread waits
  // here wakes it (a spurious wake-up pushes what is there, as a write's).
  bool PublisherThreaded::waitNew(std::unique_lock<std::mutex>& lock)
  {
    if (!m_running)
      {
        return false;
      }
    m_wake.wait(lock);
    return m_running;
  }

  bool PublisherThreaded::waitPeriodic(std::unique_lock<std::mutex>& lock,
                                       std::chrono::steady_clock::time_point& next)
  {
    // The due time advances by whole periods from the previous one, not from now, so the time a
    // push takes does not stretch the period. At 100 pushes a second each step is 10000
    // microseconds.
    next += std::chrono::microseconds(static_cast<long long>(m_period * 1e6));
    std::chrono::steady_clock::time_point now(std::chrono::steady_clock::now());
    if (next < now)
      {
        next = now;     // a slow put must not cause a burst
      }
    // The predicate lets only a stop end the wait early; a spurious wake-up goes on waiting until
    // the due time.
    m_wake.wait_until(lock, next, [this] { return !m_running; });
    return m_running;
  }

  bool PublisherThreaded::pushOne(const quillon::CdrSample& sample)
  {
    DataPortStatus::Enum status(m_consumer.put(sample.data.data(),
                                               static_cast<CORBA::ULong>(sample.data.size())));
    // Only this status marks the connection lost. After the others, such as SEND_FULL, the thread
    // goes on, but the sample has already left the buffer and is not sent again.
    if (status == DataPortStatus::CONNECTION_LOST)
      {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_lost = true;
        return false;
      }
    return status == DataPortStatus::PORT_OK;
  }

  void PublisherThreaded::push()
  {
    // The sample to send trades storage with its slot.
    quillon::CdrSample& sample(m_sending);
    auto take = [&sample](quillon::CdrSample& slot) { sample.swap(slot); };
    switch (m_policy)
      {
      case POLICY_ALL:
        while (m_buffer.takeWith(take) == BufferStatus::BUFFER_OK)
          {
            if (!pushOne(sample))
              {
                // The samples still in the buffer stay there for the next push.
                return;
              }
          }
        break;
      case POLICY_FIFO:
        if (m_buffer.takeWith(take) == BufferStatus::BUFFER_OK)
          {
            pushOne(sample);
          }
        break;
      case POLICY_SKIP:
        // As 1.1.2's: skip_count samples are skipped before each one sent,
        // counted across pushes.
        while (m_buffer.takeWith(take) == BufferStatus::BUFFER_OK)
          {
            // With a skip_count of 2 the phase runs 0, 1, 2, so the third, sixth and ninth samples
            // are sent. With 0 the phase stays 0 and each one is.
            bool send(m_skipPhase == m_skipCount);
            m_skipPhase = (m_skipPhase + 1) % (m_skipCount + 1);
            if (send && !pushOne(sample))
              {
                return;
              }
          }
        break;
      case POLICY_NEW:
        {
          // Each take replaces the one before, which leaves the newest sample at the end. The flag
          // keeps an empty buffer from sending again what m_sending still holds from an earlier
          // push.
          bool any(false);
          while (m_buffer.takeWith(take) == BufferStatus::BUFFER_OK)
            {
              any = true;
            }
          if (any)
            {
              pushOne(sample);
            }
        }
        break;
      }
  }

  // The object a peer InPort calls get() on in pull mode.
  class OutPortCorbaCdrProvider
    : public virtual POA_OpenRTM::OutPortCdr,
      public virtual PortableServer::RefCountServantBase
  {
  public:
    explicit OutPortCorbaCdrProvider(quillon::CdrRingBuffer& buffer)
      : m_buffer(&buffer)
    {}

    OpenRTM::PortStatus get(OpenRTM::CdrData_out data) throw (CORBA::SystemException)
    {
      OpenRTM::CdrData_var out(new OpenRTM::CdrData());
      // Held for the whole read, so detach() returns only when no get() is using the buffer.
      std::lock_guard<std::mutex> guard(m_mutex);
      if (m_buffer == 0)
        {
          // An out sequence must be a valid object even when the call reports an error, so the
          // empty one is handed over.
          data = out._retn();
          return OpenRTM::UNKNOWN_ERROR;
        }
      // The buffer's read.empty_policy applies, readback unless configured
      // (1.1.2's default): once written, an emptied buffer gives its last
      // sample again.
      BufferStatus::Enum status(m_buffer->readWith([&out](const quillon::CdrSample& slot)
        {
          out->length(static_cast<CORBA::ULong>(slot.data.size()));
          if (!slot.data.empty())
            {
              std::memcpy(out->get_buffer(), slot.data.data(), slot.data.size());
            }
        }));
      data = out._retn();
      switch (status)
        {
        case BufferStatus::BUFFER_OK:
          return OpenRTM::PORT_OK;
        case BufferStatus::BUFFER_EMPTY:
          return OpenRTM::BUFFER_EMPTY;
        case BufferStatus::TIMEOUT:
          return OpenRTM::BUFFER_TIMEOUT;
        default:
          return OpenRTM::UNKNOWN_ERROR;
        }
    }

    // Cuts the link to the buffer; later calls answer UNKNOWN_ERROR.
    void detach()
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      m_buffer = 0;
    }

  private:
    std::mutex m_mutex;
    quillon::CdrRingBuffer* m_buffer;
  };

  PullProvider::PullProvider(const coil::Properties& prop)
    : m_buffer(quillon::bufferConfigOf(prop)), m_servant(new OutPortCorbaCdrProvider(m_buffer))
  {
    CORBA::Object_var obj(quillon::activateServant(m_servant, m_oid));
    m_ref = quillon::narrowPeer<OpenRTM::OutPortCdr>(obj);
  }

  PullProvider::~PullProvider()
  {
    // Detaching comes first, because the servant may outlive this object and its buffer.
    m_servant->detach();
    // As the InPort's providers: the last call in progress may delete the
    // servant once it is deactivated.
    m_servant->_remove_ref();
    quillon::deactivateServant(m_oid);
  }

  DataPortStatus::Enum PullProvider::write(const CORBA::Octet* data, CORBA::ULong size)
  {
    return quillon::toPortStatus(quillon::writeCdrSample(m_buffer, data, size, true));
  }

  OutPortConnector* OutPortConnector::createPull(const std::string& id,
                                                 const coil::Properties& prop,
                                                 OpenRTM::OutPortCdr_var& ref)
  {
    std::unique_ptr<PullProvider> provider(new PullProvider(prop));
    if (CORBA::is_nil(provider->objectReference()))
      {
        // The provider's destructor cleans up here, also when the servant was activated but its
        // reference could not be narrowed.
        return 0;
      }
    // The caller gets a count of its own, since the provider releases its reference when it is
    // destroyed.
    ref = OpenRTM::OutPortCdr::_duplicate(provider->objectReference());
    std::unique_ptr<OutPortConnector> connector(new OutPortConnector(id, OpenRTM::InPortCdr::_nil()));
    connector->m_publisher.reset(provider.release());
    return connector.release();
  }

  OutPortConnector::OutPortConnector(const std::string& id, OpenRTM::InPortCdr_ptr ref)
    : m_id(id), m_consumer(ref)
  {}

  OutPortConnector* OutPortConnector::create(const std::string& id,
                                             OpenRTM::InPortCdr_ptr ref,
                                             const coil::Properties& prop)
  {
    std::string type(quillon::normalized(prop.getProperty("subscription_type", "flush")));
    std::unique_ptr<OutPortConnector> connector(new OutPortConnector(id, ref));
    if (type == "flush")
      {
        // The publisher keeps a reference to the connector's own m_consumer, so it is built only
        // once the connector is at its final place on the heap.
        connector->m_publisher.reset(new PublisherFlush(connector->m_consumer));
      }
    else if (type == "new")
      {
        connector->m_publisher.reset(new PublisherThreaded(connector->m_consumer,
                                                           PublisherThreaded::MODE_NEW, prop));
      }
    else if (type == "periodic")
      {
        connector->m_publisher.reset(new PublisherThreaded(connector->m_consumer,
                                                           PublisherThreaded::MODE_PERIODIC,
                                                           prop));
      }
    else
      {
        return 0;
      }
    return connector.release();
  }

  OutPortConnector::~OutPortConnector()
  {
    // Ends the publisher, and with it any thread, while m_consumer still exists.
    m_publisher.reset();
  }

  DataPortStatus::Enum OutPortConnector::write(const CORBA::Octet* data, CORBA::ULong size)
  {
    return m_publisher->write(data, size);
  }
}
