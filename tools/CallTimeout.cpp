/*
 * Turns a time-out in seconds into omniORB's milliseconds and applies it in two stages: through
 * the environment before the ORB starts, then by a call once it runs. The other half recognises
 * the exception an expired call raises and words it for the user.
 */
#include "tools/CallTimeout.h"

#include <omniORB4/minorCode.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

namespace quillon {

unsigned long timeoutMilliseconds(double seconds) {
  // Written as a negated comparison so that NaN also gives 0, along with zero and negative values.
  // Above 0 the result is rounded up: 0.0004 s is 0.4 ms and becomes 1, not 0, which would mean no
  // time-out.
  if (!(seconds > 0)) return 0;
  const double milliseconds = std::ceil(seconds * 1000.0);
  return milliseconds >= 4294967295.0 ? 4294967295UL : static_cast<unsigned long>(milliseconds);
}

void setCallTimeout(double seconds) {
  omniORB::setClientCallTimeout(static_cast<CORBA::ULong>(timeoutMilliseconds(seconds)));
}

void presetCallTimeout(double seconds) {
  setenv("ORBclientCallTimeOutPeriod", std::to_string(timeoutMilliseconds(seconds)).c_str(), 0);
}

bool isCallTimeout(const CORBA::SystemException& e) {
  // omniORB raises TIMEOUT, or TRANSIENT when configured to.
  if (CORBA::TIMEOUT::_downcast(&e) != nullptr) return true;
  // TRANSIENT is also raised for other failures, such as a refused connection, so the minor code
  // has to decide.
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
