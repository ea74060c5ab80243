// Sleeping and wall-clock time.
#ifndef COIL_TIME_H
#define COIL_TIME_H

#include <coil/TimeValue.h>

namespace coil
{
  unsigned int sleep(unsigned int seconds);
  int sleep(TimeValue interval);
  int usleep(unsigned int usec);
  TimeValue gettimeofday();
}

#endif // COIL_TIME_H
