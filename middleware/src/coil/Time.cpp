/*
 * Provides a time span or moment in seconds and microseconds, along with sleeping and reading the
 * system clock. The constructors and the assignment from double end in normalize(), so arithmetic
 * can work on the two fields separately and leave carries to the constructor.
 */
#include <coil/Time.h>

#include <sys/time.h>
#include <unistd.h>
#include <cerrno>
#include <ctime>

namespace coil
{
  TimeValue::TimeValue(long sec, long usec) : m_sec(sec), m_usec(usec)
  {
    normalize();
  }

  TimeValue::TimeValue(double timeval) : m_sec(0), m_usec(0)
  {
    *this = timeval;
  }

  TimeValue TimeValue::operator-(const TimeValue& tm) const
  {
    return TimeValue(m_sec - tm.m_sec, m_usec - tm.m_usec);
  }

  TimeValue TimeValue::operator+(const TimeValue& tm) const
  {
    return TimeValue(m_sec + tm.m_sec, m_usec + tm.m_usec);
  }

  TimeValue TimeValue::operator=(double time)
  {
    m_sec = static_cast<long>(time);
    // Adding half a microsecond away from zero rounds instead of truncating. 1.9999999 gives 1 s
    // and 1000000 us, which normalize() turns into 2 s.
    m_usec = static_cast<long>((time - static_cast<double>(m_sec)) * 1000000.0 +
                               (time >= 0 ? 0.5 : -0.5));
    normalize();
    return *this;
  }

  TimeValue::operator double() const
  {
    return static_cast<double>(m_sec) + static_cast<double>(m_usec) / 1000000.0;
  }

  int TimeValue::sign() const
  {
    if (m_sec > 0 || (m_sec == 0 && m_usec > 0)) { return 1; }
    if (m_sec < 0 || (m_sec == 0 && m_usec < 0)) { return -1; }
    return 0;
  }

  // Brings m_usec below one second in size and gives both fields the same sign, which sign()
  // relies on: 1 s and -300000 us become 0 s and 700000 us.
  void TimeValue::normalize()
  {
    m_sec += m_usec / 1000000;
    m_usec %= 1000000;
    if (m_sec > 0 && m_usec < 0)
      {
        --m_sec;
        m_usec += 1000000;
      }
    else if (m_sec < 0 && m_usec > 0)
      {
        ++m_sec;
        m_usec -= 1000000;
      }
  }

  unsigned int sleep(unsigned int seconds)
  {
    return ::sleep(seconds);
  }

  int sleep(TimeValue interval)
  {
    if (interval.sign() <= 0) { return 0; }
    struct timespec req;
    req.tv_sec = interval.sec();
    req.tv_nsec = interval.usec() * 1000L;
    struct timespec rem;
    while (::nanosleep(&req, &rem) != 0)
      {
        if (errno != EINTR) { return -1; }
        // A signal cut the sleep short: go on with the remaining time only.
        req = rem;
      }
    return 0;
  }

  int usleep(unsigned int usec)
  {
    return ::usleep(usec);
  }

  TimeValue gettimeofday()
  {
    struct timeval tv;
    ::gettimeofday(&tv, 0);
    return TimeValue(tv.tv_sec, tv.tv_usec);
  }
}
