// Externally triggered context: tick() wakes the context's own thread.
#include <rtm/RTC.h>
#include <rtm/ExtTrigExecutionContext.h>
#include <rtm/Manager.h>

#include <cstdlib>
#include <iostream>

namespace RTC
{
  ExtTrigExecutionContext::ExtTrigExecutionContext()
    : m_threadAlive(false), m_passing(false)
  {
  }

  // The real one waits for its thread, and the thread for a tick: a started
  // context, or a stopped one whose thread has had no tick since, is never
  // deleted.
  ExtTrigExecutionContext::~ExtTrigExecutionContext()
  {
    bool hangs(false);
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      hangs = m_running || (m_threadAlive && !m_ticked && !m_passing);
    }
    if (hangs)
      {
        std::cerr << "RTC::ExtTrigExecutionContext deleted while its thread waits for a tick,"
                  << " which the deletion waits for, for ever (stop it and tick it once"
                  << " first): aborting" << std::endl;
        std::abort();
      }
    stopWorker();
  }

  ReturnCode_t ExtTrigExecutionContext::start() throw (CORBA::SystemException)
  {
    {
      // Set before the thread runs, so that a deletion right after start()
      // or stop() is caught as well.
      std::lock_guard<std::mutex> guard(m_mutex);
      m_threadAlive = true;
    }
    return PeriodicExecutionContext::start();
  }

  void ExtTrigExecutionContext::tick() throw (CORBA::SystemException)
  {
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      m_ticked = true;
    }
    m_cond.notify_all();
  }

  // As the real one: one pass per tick, running or not; only a tick wakes
  // the thread, which ends after the first pass that finds the context
  // stopped.
  int ExtTrigExecutionContext::svc()
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_quit)
      {
        m_cond.wait(lock, [this] { return m_ticked || m_quit; });
        if (m_quit) { break; }
        m_ticked = false;
        m_passing = true;
        lock.unlock();
        invokeWorker();
        lock.lock();
        m_passing = false;
        if (!m_running) { break; }
      }
    m_threadAlive = false;
    return 0;
  }
}

void ExtTrigExecutionContextInit(RTC::Manager* manager)
{
  manager->registerECFactory("ExtTrigExecutionContext",
                             RTC::ECCreate<RTC::ExtTrigExecutionContext>,
                             RTC::ECDelete<RTC::ExtTrigExecutionContext>);
}
