#include "components/ComponentFrame.h"

#include "plugin/HostApi.h"

RTC::Time simulationTimeStamp() {
  const quillon::SimTime t = quillon::timeStampFromSimulationTime(simGetSimulationTime());
  RTC::Time time;
  time.sec = t.sec;
  time.nsec = t.nsec;
  return time;
}

namespace quillon {

int readInnerHandle(const coil::Properties& properties, const char* key) {
  int handle;
  readHandleText(properties.getProperty(key), handle);
  return handle;
}

HostBuffer::~HostBuffer() {
  if (buffer_ != 0) simReleaseBuffer(buffer_);
}

}  // namespace quillon
