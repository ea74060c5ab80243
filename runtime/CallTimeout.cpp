/*
 * Chooses, reads back and stores the time-out for the ORB's calls, and tells whether an operation
 * waited that long. The default goes out through the ORB's environment variable, and the effective
 * value is read from the arguments, then from the environment or configuration file. The stored
 * value is one process-wide atomic, and 0 stands for no time-out.
 */
#include "runtime/CallTimeout.h"

#include <atomic>
#include <cstdlib>
#include <cstdio>

#include "runtime/OrbDefaults.h"

namespace quillon {

namespace {

const char* const timeoutParameter = "clientCallTimeOutPeriod";

std::atomic<unsigned long> storedTimeout(0);

unsigned long milliseconds(const std::string& text) {
  // Digits alone count: "5000" gives 5000, while "-1" and "5s" give 0 rather than a wrapped or
  // partial number.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::strtoul(text.c_str(), nullptr, 10);
}

}  // namespace

bool setDefaultCallTimeout() { return setOrbDefault(timeoutParameter, std::to_string(defaultCallTimeoutMs)); }

unsigned long effectiveCallTimeout(const std::string& corbaArgs) {
  std::string value;
  if (orbArgumentSetting(corbaArgs, timeoutParameter, &value) ||
      orbSettingBesideArguments(timeoutParameter, &value))
    return milliseconds(value);
  return 0;
}

unsigned long callTimeout() { return storedTimeout.load(); }

void setCallTimeout(unsigned long milliseconds) { storedTimeout = milliseconds; }

bool reachedCallTimeout(double seconds, unsigned long timeoutMs) {
  // With 5000 ms, 5.0 s counts as reached and 4.9 s does not.
  return timeoutMs != 0 && seconds * 1000.0 >= static_cast<double>(timeoutMs);
}

std::string namingTimeoutLine(const std::string& operation, double seconds, unsigned long timeoutMs,
                              const std::string& nameServers, const std::string& consequence) {
  char took[32];
  std::snprintf(took, sizeof(took), "%.1f", seconds);
  return operation + " took " + took + " s: a naming service of corba.nameservers (" + nameServers +
         ") did not answer within the call time-out of " + std::to_string(timeoutMs) + " ms; " + consequence;
}

}  // namespace quillon
