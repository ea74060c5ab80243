/*
 * Turns a wait in seconds into the milliseconds omniORB takes, applies it before or after the ORB
 * starts, and words the CORBA system exceptions that calls end in. Both setters share one
 * conversion, so they round and cap alike. callFailure tests for a time-out first and adds a
 * message-size hint only to other failures.
 */
#include "tools/CallTimeout.h"

#include <omniORB4/minorCode.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

namespace quillon {

unsigned long timeoutMilliseconds(double seconds) {
  // Negated so that NaN, like zero and negative values, gives 0.
  if (!(seconds > 0)) return 0;
  // Rounding up keeps a tiny wait from turning into none: 0.0004 s is 0.4 ms and becomes 1.
  const double milliseconds = std::ceil(seconds * 1000.0);
  // The cap comes before the cast, so a huge or infinite wait cannot overflow it.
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
  // TRANSIENT also reports failures such as a refused connection, so the minor code has to tell a
  // time-out apart.
  return CORBA::TRANSIENT::_downcast(&e) != nullptr && e.minor() == omni::TRANSIENT_CallTimedout;
}

bool isMessageSizeFailure(const CORBA::SystemException& e) {
  if (CORBA::MARSHAL::_downcast(&e) == nullptr) return false;
  return e.minor() == omni::MARSHAL_MessageSizeExceedLimitOnClient ||
         e.minor() == omni::MARSHAL_MessageSizeExceedLimitOnServer ||
         e.minor() == omni::MARSHAL_MessageSizeExceedLimit;
}

std::string callFailure(const CORBA::SystemException& e, double timeoutSeconds) {
  std::ostringstream text;
  if (isCallTimeout(e)) {
    text << "did not answer within " << timeoutSeconds << " s";
    return text.str();
  }
  text << "failed (CORBA::" << e._name() << ")" << messageSizeHint(e);
  return text.str();
}

std::string messageSizeHint(const CORBA::SystemException& e) {
  if (!isMessageSizeFailure(e)) return std::string();
  if (e.minor() == omni::MARSHAL_MessageSizeExceedLimitOnServer) {
    return ": a message exceeded the peer's message limit; raise giopMaxMsgSize there (corba.args: "
           "-ORBgiopMaxMsgSize <bytes> in its rtc.conf, or the environment variable ORBgiopMaxMsgSize)";
  }
  return ": a message exceeded this program's message limit of " + std::to_string(omniORB::giopMaxMsgSize()) +
         " bytes; raise it with the environment variable ORBgiopMaxMsgSize=<bytes>";
}

}  // namespace quillon
