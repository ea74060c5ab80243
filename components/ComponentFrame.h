#pragma once
// What every simulator-bound component shares: the timestamp of its samples,
// the reading of its inner parameters, the common profile rows and the
// registration of its factory.
//
// A component made without its inner parameters (by its type name alone)
// keeps the handle -1. It still initialises and activates normally (its
// callbacks return RTC_OK and print their lines), but it never calls the host
// with a negative handle: an execution with objectHandle/tubeHandle < 0 calls
// no host function and writes no sample, and an activation that would read
// the host (a vision sensor's resolution) reads nothing. All component types
// follow this rule.
#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/ExtendedDataTypesSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>
#include <rtm/Manager.h>
#include <rtm/Factory.h>
#include <coil/Properties.h>

#include <string>

#include "components/TimeStamp.h"

// The rows that open every component type's profile table, up to and
// including "conf.default.objectName"; the type's own "conf.default." rows,
// "conf.__widget__.objectName", its further widget rows and the closing empty
// key follow in the type's table.
#define QUILLON_COMMON_PROFILE_ROWS(typeName)                                          \
  "implementation_id", typeName, "type_name", typeName, "description",                 \
      "Simulator Robot RTC", "version", "1.0.0", "vendor", "Telvaro", "category",      \
      "Simulator", "activity_type", "PERIODIC", "kind", "DataFlowComponent",           \
      "max_instance", "1", "language", "C++", "lang_type", "compile",                  \
      "conf.default.objectName", "none"

// The component timestamp of the host's current simulation time.
RTC::Time simulationTimeStamp();

namespace quillon {

// The handle under an inner-parameter key of the component's properties
// ("conf.__innerparam.objectHandle" ...); -1 when the key is missing or its
// text holds no number.
int readInnerHandle(const coil::Properties& properties, const char* key);

// Runs a callback body; an exception never leaves the callback, it becomes
// RTC_ERROR.
template <class Body>
RTC::ReturnCode_t guardedCallback(Body body) {
  try {
    return body();
  } catch (...) {
    return RTC::RTC_ERROR;
  }
}

// Runs the body of a callback that reports no failure of its own: RTC_OK
// whatever the body returns or throws.
template <class Body>
RTC::ReturnCode_t alwaysOkCallback(Body body) {
  guardedCallback(body);
  return RTC::RTC_OK;
}

// A buffer the host handed out, released with simReleaseBuffer by release()
// or, at the latest, when the holder goes out of scope (whatever path leaves it).
class HostBuffer {
 public:
  explicit HostBuffer(void* buffer) : buffer_(static_cast<char*>(buffer)) {}
  ~HostBuffer() { release(); }
  HostBuffer(const HostBuffer&) = delete;
  HostBuffer& operator=(const HostBuffer&) = delete;
  char* get() const { return buffer_; }
  const unsigned char* bytes() const { return reinterpret_cast<const unsigned char*>(buffer_); }
  const float* floats() const { return reinterpret_cast<const float*>(buffer_); }
  // Releases the buffer now, where the order of releases matters.
  void release();

 private:
  char* buffer_;
};

// The resolution of a vision sensor at activation: the two lines
// " -- <label> Resolution Width = " and " -- <label> Resolution Height= " with
// the host's values; on a refusal the line " -- Resolution Request Failed."
// and false.
bool readActivationResolution(int sensorHandle, const char* label, int resolution[2]);

// Whether the sensor still has the width x height pixels fixed at activation,
// so that its buffers fit the sample. The first mismatch since `reported` was
// cleared prints changedLine once.
bool resolutionUnchanged(int sensorHandle, int width, int height, bool& reported, const char* changedLine);

// Prints, at activation, that a sample of messageSize bytes exceeds the ORB's
// message limit (then it reaches no port in another process, since omniORB
// refuses the request) and the setting that raises it; nothing when it fits.
// label names the component type and the sample ("CameraRTC::Image").
void reportOversizedSample(const char* label, unsigned long long messageSize);

// Registers a component type with the manager under its profile table
// (pairs of key and value closed by an empty key). Nothing escapes.
template <class Component>
void registerComponentType(RTC::Manager* manager, const char* profileTable[]) {
  if (manager == 0) return;
  try {
    coil::Properties profile(profileTable);
    manager->registerFactory(profile, RTC::Create<Component>, RTC::Delete<Component>);
  } catch (...) {
  }
}

}  // namespace quillon
