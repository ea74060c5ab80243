// POSIX mutex with the interface of coil::Mutex.
#ifndef COIL_MUTEX_H
#define COIL_MUTEX_H

#include <pthread.h>

namespace coil
{
  class Mutex
  {
  public:
    explicit Mutex(const char* name = 0)
    {
      (void)name;
      ::pthread_mutex_init(&mutex_, 0);
    }
    ~Mutex() { ::pthread_mutex_destroy(&mutex_); }

    inline void lock() { ::pthread_mutex_lock(&mutex_); }
    // As in coil: the result is pthread_mutex_trylock's, so true means the
    // mutex was busy and has NOT been acquired.
    inline bool trylock() { return ::pthread_mutex_trylock(&mutex_) != 0; }
    inline void unlock() { ::pthread_mutex_unlock(&mutex_); }

    // Public because coil::Condition waits on it.
    pthread_mutex_t mutex_;

  private:
    Mutex(const Mutex&);
    Mutex& operator=(const Mutex&);
  };
}

#endif // COIL_MUTEX_H
