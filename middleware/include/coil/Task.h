// Active object: svc() runs in a thread of its own started by activate().
#ifndef COIL_TASK_H
#define COIL_TASK_H

#include <pthread.h>

namespace coil
{
  class Task
  {
  public:
    Task();
    virtual ~Task();

    virtual int open(void* args = 0);
    virtual int close(unsigned long flags = 0);
    // Thread body.
    virtual int svc();
    // Starts a thread running svc() then finalize(), unless one is running.
    virtual void activate();
    // Joins the thread if it is still recorded as running; always 0.
    virtual int wait(void);
    virtual int suspend(void);
    virtual int resume(void);
    // Clears the running record, so that activate() can start a new thread.
    virtual void reset();
    // Called in the thread after svc() returns; calls reset().
    virtual void finalize();

    static void* svc_run(void* args = 0);

  private:
    Task(const Task&);
    Task& operator=(const Task&);

    pthread_mutex_t m_mutex;
    int m_count;
    pthread_t m_thread;
    // A started thread that nobody has joined yet.
    bool m_unjoined;
  };
}

#endif // COIL_TASK_H
