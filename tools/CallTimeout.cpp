#include "tools/CallTimeout.h"

#include <omniORB4/minorCode.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

namespace quillon {

namespace {

CORBA::ULong milliseconds(double seconds) {
  return static_cast<CORBA::ULong>(std::max(1.0, std::round(seconds * 1000.0)));
}

}  // namespace

void setCallTimeout(double seconds) { omniORB::setClientCallTimeout(milliseconds(seconds)); }

void presetCallTimeout(double seconds) {
  setenv("ORBclientCallTimeOutPeriod", std::to_string(milliseconds(seconds)).c_str(), 0);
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
