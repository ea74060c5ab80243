/*
 * Gives sensor components the simulation time as an RTC time stamp, the resolution at activation
 * with a later check against it, and a warning about samples too large for the ORB. Nothing is
 * remembered here between calls. The caller keeps the resolution and the flag that limits the
 * change message to one.
 */
#include "components/ComponentFrame.h"

#include <omniORB4/CORBA.h>

#include "base/HostApi.h"
#include "base/Output.h"
#include "components/TimeStamp.h"

RTC::Time simulationTimeStamp() {
  const quillon::SimTime t = quillon::timeStampFromSimulationTime(simGetSimulationTime());
  RTC::Time time;
  time.sec = t.sec;
  time.nsec = t.nsec;
  return time;
}

namespace quillon {

bool readActivationResolution(int sensorHandle, const char* label, int resolution[2]) {
  if (simGetVisionSensorResolution(sensorHandle, resolution) < 0) {
    quillon::printLine(" -- Resolution Request Failed.");
    return false;
  }
  quillon::printLine(" -- ", label, " Resolution Width = ", resolution[0]);
  quillon::printLine(" -- ", label, " Resolution Height= ", resolution[1]);
  return true;
}

// A failed query counts as a change, so the caller skips that image. The message can appear again
// only after the caller clears reported.
bool resolutionUnchanged(int sensorHandle, int width, int height, bool& reported, const char* changedLine) {
  int resolution[2] = {0, 0};
  if (simGetVisionSensorResolution(sensorHandle, resolution) >= 0 && resolution[0] == width &&
      resolution[1] == height)
    return true;
  if (!reported) {
    reported = true;
    quillon::printLine(changedLine);
  }
  return false;
}

void reportOversizedSample(const char* label, unsigned long long messageSize) {
  const unsigned long long limit = omniORB::giopMaxMsgSize();
  // A message of exactly the limit passes. Beyond it this only warns, and the caller carries on.
  if (messageSize <= limit) return;
  quillon::printLine(" -- ", label, " of ", messageSize, " bytes exceeds the ORB's message limit of ", limit,
                     " bytes and reaches no other process; raise the limit here and in the receivers: "
                     "corba.args: -ORBgiopMaxMsgSize <bytes> in rtc.conf, or the environment variable "
                     "ORBgiopMaxMsgSize.");
}

}  // namespace quillon
