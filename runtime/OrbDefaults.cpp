/*
 * Looks up omniORB parameters in argument text, the environment and a configuration file, and sets
 * an environment default where the last two are silent. setOrbDefault asks
 * orbSettingBesideArguments first, which opens the file only when the variable is missing. Both
 * text scans read to the end, so a later setting replaces an earlier one.
 */
#include "runtime/OrbDefaults.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace quillon {

namespace {

// Where omniORB looks when its command line names no configuration file.
const char* const defaultConfigurationFile = "/etc/omniORB.cfg";

std::string trimmed(const std::string& text) {
  const std::string::size_type first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

bool orbFileSetting(std::istream& configuration, const std::string& parameter, std::string* value) {
  bool found = false;
  std::string line;
  while (std::getline(configuration, line)) {
    // Without a '#', find gives npos and substr keeps the whole line.
    line = line.substr(0, line.find('#'));
    const std::string::size_type equals = line.find('=');
    if (equals == std::string::npos || trimmed(line.substr(0, equals)) != parameter) continue;
    found = true;
    if (value != nullptr) *value = trimmed(line.substr(equals + 1));
  }
  return found;
}

bool orbArgumentSetting(const std::string& arguments, const std::string& parameter, std::string* value) {
  const std::string option = "-ORB" + parameter;
  std::istringstream words(arguments);
  bool found = false;
  std::string word;
  while (words >> word) {
    if (word != option) continue;
    std::string given;
    // An option with nothing after it does not count; a value found earlier stands.
    if (!(words >> given)) break;
    found = true;
    if (value != nullptr) *value = given;
  }
  return found;
}

bool orbSettingBesideArguments(const std::string& parameter, std::string* value) {
  if (const char* variable = std::getenv(("ORB" + parameter).c_str())) {
    if (value != nullptr) *value = variable;
    return true;
  }
  const char* named = std::getenv("OMNIORB_CONFIG");
  std::ifstream configuration(named != nullptr ? named : defaultConfigurationFile);
  // A file that cannot be opened counts as setting nothing.
  return configuration && orbFileSetting(configuration, parameter, value);
}

bool setOrbDefault(const std::string& parameter, const std::string& value) {
  if (orbSettingBesideArguments(parameter)) return false;
  // The final 0 keeps setenv from overwriting an existing variable.
  return ::setenv(("ORB" + parameter).c_str(), value.c_str(), 0) == 0;
}

}  // namespace quillon
