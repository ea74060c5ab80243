#include "base/HostErrorReports.h"

#include "base/HostApi.h"

namespace quillon {

std::string takeLastHostError() {
  char* message = simGetLastError();
  if (message == nullptr) return std::string();
  std::string text(message);
  simReleaseBuffer(message);
  return text;
}

ErrorReportMode::ErrorReportMode(int mode) : before_(errorReportsOff) {
  // A mode the host cannot tell is taken as off, the plug-in's own.
  if (getHostIntParameter(errorReportModeParameter, &before_) < 0) before_ = errorReportsOff;
  simSetIntegerParameter(errorReportModeParameter, mode);
}

ErrorReportMode::~ErrorReportMode() { simSetIntegerParameter(errorReportModeParameter, before_); }

}  // namespace quillon
