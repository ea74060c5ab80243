#pragma once
// The host's error reports. The host reports the failures of its API calls
// as its error-report mode (integer parameter 0) says: not at all (the
// plug-in's mode while it works, so that its expected failures stay quiet),
// or kept as the last error for simGetLastError, which hands the message out
// once and forgets it.
#include <string>

namespace quillon {

const int errorReportModeParameter = 0;
const int errorReportsOff = 0;
const int errorReportsKept = 1;

// Runs call (a host call that answers a negative value on failure) with the
// host keeping its error message, and puts the message of a failure in why
// (empty when the host gave none). The mode is put back as it was, so a
// message kept before the call is never taken unless the call fails.
template <class Call>
int callKeepingHostError(Call call, std::string& why);

// The host's last error message, taken and released; empty when it keeps
// none.
std::string takeLastHostError();

// Sets the error-report mode for its lifetime and puts the one before back.
class ErrorReportMode {
 public:
  explicit ErrorReportMode(int mode);
  ~ErrorReportMode();
  ErrorReportMode(const ErrorReportMode&) = delete;
  ErrorReportMode& operator=(const ErrorReportMode&) = delete;

 private:
  int before_;
};

template <class Call>
int callKeepingHostError(Call call, std::string& why) {
  ErrorReportMode kept(errorReportsKept);
  const int result = call();
  why = result < 0 ? takeLastHostError() : std::string();
  return result;
}

}  // namespace quillon
