#include "runtime/OrbMessageLimit.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace quillon {

namespace {

// omniORB's environment variable for its giopMaxMsgSize.
const char* const limitVariable = "ORBgiopMaxMsgSize";

// Where omniORB looks when its command line names no configuration file.
const char* const defaultConfigurationFile = "/etc/omniORB.cfg";

std::string trimmed(const std::string& text) {
  const std::string::size_type first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

bool setsMessageLimit(std::istream& configuration) {
  std::string line;
  while (std::getline(configuration, line)) {
    line = line.substr(0, line.find('#'));
    const std::string::size_type equals = line.find('=');
    if (equals != std::string::npos && trimmed(line.substr(0, equals)) == "giopMaxMsgSize") return true;
  }
  return false;
}

bool raiseOrbMessageLimit() {
  if (std::getenv(limitVariable) != nullptr) return false;
  const char* named = std::getenv("OMNIORB_CONFIG");
  std::ifstream configuration(named != nullptr ? named : defaultConfigurationFile);
  if (configuration && setsMessageLimit(configuration)) return false;
  return ::setenv(limitVariable, std::to_string(orbMessageLimit).c_str(), 0) == 0;
}

}  // namespace quillon
