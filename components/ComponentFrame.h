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

// A buffer the host handed out, released with simReleaseBuffer when the
// holder goes out of scope (whatever path leaves it).
class HostBuffer {
 public:
  explicit HostBuffer(char* buffer) : buffer_(buffer) {}
  ~HostBuffer();
  HostBuffer(const HostBuffer&) = delete;
  HostBuffer& operator=(const HostBuffer&) = delete;
  char* get() const { return buffer_; }
  const unsigned char* bytes() const { return reinterpret_cast<const unsigned char*>(buffer_); }

 private:
  char* buffer_;
};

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
