#include "tools/CallTimeout.h"

#include <omniORB4/minorCode.h>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace quillon {

void setCallTimeout(double seconds) {
  const double millis = std::max(1.0, std::round(seconds * 1000.0));
  omniORB::setClientCallTimeout(static_cast<CORBA::ULong>(millis));
}

bool isCallTimeout(const CORBA::SystemException& e) {
  // omniORB raises TIMEOUT, or TRANSIENT when configured to.
  if (CORBA::TIMEOUT::_downcast(&e) != nullptr) return true;
  return CORBA::TRANSIENT::_downcast(&e) != nullptr && e.minor() == omni::TRANSIENT_CallTimedout;
}

std::string callFailure(const CORBA::SystemException& e, double timeoutSeconds) {
  std::ostringstream text;
  if (isCallTimeout(e)) {
    text << "did not answer within " << timeoutSeconds << " s";
  } else {
    text << "failed (CORBA::" << e._name() << ")";
  }
  return text.str();
}

}  // namespace quillon
