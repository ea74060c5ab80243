// Condition variable bound to a coil::Mutex that the caller holds while waiting.
#ifndef COIL_CONDITION_H
#define COIL_CONDITION_H

#include <pthread.h>
#include <sys/time.h>
#include <ctime>

namespace coil
{
  template <class M>
  class Condition
  {
  public:
    explicit Condition(M& mutex) : m_mutex(mutex) { ::pthread_cond_init(&m_cond, 0); }
    ~Condition() { ::pthread_cond_destroy(&m_cond); }

    inline void signal() { ::pthread_cond_signal(&m_cond); }
    inline void broadcast() { ::pthread_cond_broadcast(&m_cond); }

    // true when woken, false on error.
    bool wait() { return ::pthread_cond_wait(&m_cond, &m_mutex.mutex_) == 0; }

    // Waits at most second + nano_second from now; false on timeout.
    bool wait(long second, long nano_second = 0)
    {
      struct timeval now;
      ::gettimeofday(&now, 0);
      struct timespec abstime;
      long nsec = now.tv_usec * 1000L + nano_second;
      abstime.tv_sec = now.tv_sec + second + nsec / 1000000000L;
      abstime.tv_nsec = nsec % 1000000000L;
      return ::pthread_cond_timedwait(&m_cond, &m_mutex.mutex_, &abstime) == 0;
    }

  private:
    Condition(const Condition&);
    Condition& operator=(const Condition&);
    pthread_cond_t m_cond;
    M& m_mutex;
  };
}

#endif // COIL_CONDITION_H
