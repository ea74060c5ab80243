#pragma once
// No exception leaves a component callback: it becomes the callback's result.
#include <rtm/RTC.h>
// RTC::ReturnCode_t.
#include <rtm/ExecutionContextBase.h>

namespace quillon {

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

}  // namespace quillon
