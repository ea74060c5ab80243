#include <coil/Task.h>

namespace coil
{
  Task::Task() : m_count(0), m_thread(), m_unjoined(false)
  {
    ::pthread_mutex_init(&m_mutex, 0);
  }

  Task::~Task()
  {
    // A thread nobody joined is released; a running one ends on its own.
    ::pthread_mutex_lock(&m_mutex);
    if (m_unjoined) { ::pthread_detach(m_thread); }
    m_unjoined = false;
    ::pthread_mutex_unlock(&m_mutex);
    ::pthread_mutex_destroy(&m_mutex);
  }

  int Task::open(void*) { return 0; }

  int Task::close(unsigned long) { return 0; }

  int Task::svc() { return 0; }

  void Task::activate()
  {
    ::pthread_mutex_lock(&m_mutex);
    if (m_count > 0)
      {
        ::pthread_mutex_unlock(&m_mutex);
        return;
      }
    // The previous thread, if nobody joined it, has run reset() and is
    // returning (or was reset from outside): release it without waiting.
    if (m_unjoined) { ::pthread_detach(m_thread); }
    m_unjoined = false;
    if (::pthread_create(&m_thread, 0, &Task::svc_run, this) == 0)
      {
        m_count = 1;
        m_unjoined = true;
      }
    ::pthread_mutex_unlock(&m_mutex);
  }

  int Task::wait(void)
  {
    ::pthread_mutex_lock(&m_mutex);
    bool join = m_count > 0 && m_unjoined && !::pthread_equal(m_thread, ::pthread_self());
    pthread_t thread = m_thread;
    if (join) { m_unjoined = false; }
    ::pthread_mutex_unlock(&m_mutex);
    if (join) { ::pthread_join(thread, 0); }
    return 0;
  }

  int Task::suspend(void) { return 0; }

  int Task::resume(void) { return 0; }

  void Task::reset()
  {
    ::pthread_mutex_lock(&m_mutex);
    m_count = 0;
    ::pthread_mutex_unlock(&m_mutex);
  }

  void Task::finalize()
  {
    reset();
  }

  void* Task::svc_run(void* args)
  {
    Task* task = static_cast<Task*>(args);
    try
      {
        task->svc();
      }
    catch (...)
      {
      }
    try
      {
        task->finalize();
      }
    catch (...)
      {
      }
    return 0;
  }
}
