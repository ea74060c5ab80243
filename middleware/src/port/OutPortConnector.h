// One connection of an OutPort: for push the InPortCdr reference and the
// publisher that decides when put() is called, for pull the buffer the peer
// reads from.
#ifndef QUILLON_MIDDLEWARE_OUTPORTCONNECTOR_H
#define QUILLON_MIDDLEWARE_OUTPORTCONNECTOR_H

#include <rtm/RTC.h>
#include <rtm/DataPortStatus.h>
#include <rtm/idl/DataPortSkel.h>
#include <coil/Properties.h>

#include "CdrRingBuffer.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace RTC
{
  // Calls put() on the peer; any exception means the connection is lost.
  class InPortCdrConsumer
  {
  public:
    explicit InPortCdrConsumer(OpenRTM::InPortCdr_ptr ref);
    DataPortStatus::Enum put(const CORBA::Octet* data, CORBA::ULong size);

  private:
    OpenRTM::InPortCdr_var m_ref;
  };

  class Publisher
  {
  public:
    virtual ~Publisher() {}
    virtual DataPortStatus::Enum write(const CORBA::Octet* data, CORBA::ULong size) = 0;
  };

  // put() inside write().
  class PublisherFlush : public Publisher
  {
  public:
    explicit PublisherFlush(InPortCdrConsumer& consumer);
    DataPortStatus::Enum write(const CORBA::Octet* data, CORBA::ULong size);

  private:
    InPortCdrConsumer& m_consumer;
  };

  // Buffers samples and pushes them from its own thread, which runs from the
  // connection on, whatever the writer's state, as 1.1.2's does.
  // "periodic": at push_rate. "new": when a write signals it while it waits;
  // a signal that comes while it is not waiting (not started yet, or
  // pushing) is lost, and the samples wait for the next write.
  class PublisherThreaded : public Publisher
  {
  public:
    enum Mode { MODE_NEW, MODE_PERIODIC };
    enum Policy { POLICY_ALL, POLICY_FIFO, POLICY_SKIP, POLICY_NEW };

    PublisherThreaded(InPortCdrConsumer& consumer, Mode mode,
                      const coil::Properties& prop);
    ~PublisherThreaded();
    DataPortStatus::Enum write(const CORBA::Octet* data, CORBA::ULong size);

  private:
    void startThread();
    void stopThread();
    void run();
    bool waitNew(std::unique_lock<std::mutex>& lock);
    bool waitPeriodic(std::unique_lock<std::mutex>& lock,
                      std::chrono::steady_clock::time_point& next);
    void push();
    bool pushOne(const quillon::CdrSample& sample);

    InPortCdrConsumer& m_consumer;
    Mode m_mode;
    Policy m_policy;
    unsigned long m_skipCount;
    unsigned long m_skipPhase;
    double m_period;
    quillon::CdrRingBuffer m_buffer;
    quillon::CdrSample m_sending;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_running;
    bool m_lost;
    std::thread m_thread;
    std::mutex m_threadMutex;           // serialises start and stop
  };

  class OutPortCorbaCdrProvider;

  // Pull mode: written samples wait in a buffer until the peer InPort
  // calls get() on the OutPortCdr servant.
  class PullProvider : public Publisher
  {
  public:
    // Activates the servant; check objectReference() for success.
    explicit PullProvider(const coil::Properties& prop);
    ~PullProvider();
    DataPortStatus::Enum write(const CORBA::Octet* data, CORBA::ULong size);
    OpenRTM::OutPortCdr_ptr objectReference() const { return m_ref.in(); }

  private:
    quillon::CdrRingBuffer m_buffer;
    OutPortCorbaCdrProvider* m_servant;
    PortableServer::ObjectId_var m_oid;
    OpenRTM::OutPortCdr_var m_ref;
  };

  class OutPortConnector
  {
  public:
    // Push: returns 0 when the subscription type is unknown.
    static OutPortConnector* create(const std::string& id, OpenRTM::InPortCdr_ptr ref,
                                    const coil::Properties& prop);
    // Pull: returns 0 when the OutPortCdr servant cannot be activated.
    static OutPortConnector* createPull(const std::string& id, const coil::Properties& prop,
                                        OpenRTM::OutPortCdr_var& ref);
    ~OutPortConnector();

    const std::string& id() const { return m_id; }
    DataPortStatus::Enum write(const CORBA::Octet* data, CORBA::ULong size);

  private:
    OutPortConnector(const std::string& id, OpenRTM::InPortCdr_ptr ref);

    std::string m_id;
    InPortCdrConsumer m_consumer;
    std::unique_ptr<Publisher> m_publisher;
  };
}

#endif // QUILLON_MIDDLEWARE_OUTPORTCONNECTOR_H
