// Time interval of seconds and microseconds, convertible to and from double.
#ifndef COIL_TIMEVALUE_H
#define COIL_TIMEVALUE_H

namespace coil
{
  class TimeValue
  {
  public:
    TimeValue(long sec = 0, long usec = 0);
    TimeValue(double timeval);

    inline long sec() const { return m_sec; }
    inline long usec() const { return m_usec; }

    TimeValue operator-(const TimeValue& tm) const;
    TimeValue operator+(const TimeValue& tm) const;
    TimeValue operator=(double time);
    operator double() const;
    // 1, 0 or -1.
    int sign() const;

  private:
    // Brings usec into (-1 s, 1 s) with the sign of sec.
    void normalize();
    long m_sec;
    long m_usec;
  };
}

#endif // COIL_TIMEVALUE_H
