// Externally triggered context: tick() wakes the context's own thread.
#include <rtm/RTC.h>
#include <rtm/ExtTrigExecutionContext.h>
#include <rtm/Manager.h>

namespace RTC
{
  ExtTrigExecutionContext::ExtTrigExecutionContext()
  {
  }

  ExtTrigExecutionContext::~ExtTrigExecutionContext()
  {
    stopWorker();
  }

  void ExtTrigExecutionContext::tick() throw (CORBA::SystemException)
  {
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      m_ticked = true;
    }
    m_cond.notify_all();
  }

  int ExtTrigExecutionContext::svc()
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_quit)
      {
        if (!(m_running && m_ticked))
          {
            m_cond.wait(lock);
            continue;
          }
        m_ticked = false;
        lock.unlock();
        invokeWorker();
        lock.lock();
      }
    return 0;
  }
}

void ExtTrigExecutionContextInit(RTC::Manager* manager)
{
  manager->registerECFactory("ExtTrigExecutionContext",
                             RTC::ECCreate<RTC::ExtTrigExecutionContext>,
                             RTC::ECDelete<RTC::ExtTrigExecutionContext>);
}
