#include "runtime/ServiceComponent.h"

#include <mutex>

namespace quillon {

namespace {

// Set on the runner's thread, read on the host thread. A plain pointer: a
// reference still held when the library goes would be released after the
// ORB.
std::mutex serviceMutex;
CORBA::Object_ptr serviceComponent = CORBA::Object::_nil();

}  // namespace

bool isServiceComponent(CORBA::Object_ptr object) {
  std::lock_guard<std::mutex> guard(serviceMutex);
  if (CORBA::is_nil(serviceComponent) || CORBA::is_nil(object)) return false;
  try {
    return serviceComponent->_is_equivalent(object);
  } catch (...) {
    return false;
  }
}

void setServiceComponent(RTC::RTObject_ptr component) {
  std::lock_guard<std::mutex> guard(serviceMutex);
  CORBA::release(serviceComponent);
  serviceComponent = CORBA::Object::_duplicate(component);
}

}  // namespace quillon
