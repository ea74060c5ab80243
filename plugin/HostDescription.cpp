/*
 * Builds the text for the start-up report from a version number and two name lists, without
 * calling the host.
 */
#include "plugin/HostDescription.h"

namespace quillon {

namespace {
const int firstCoppeliaSimVersion = 40000;

// An empty list gives "none", so neither half of the report line is left blank.
std::string names(const std::vector<std::string>& list) {
  if (list.empty()) return "none";
  std::string text;
  for (const std::string& name : list) text += (text.empty() ? "" : ", ") + name;
  return text;
}
}  // namespace

std::string describeSimulator(int programVersion) {
  const std::string product = programVersion >= firstCoppeliaSimVersion ? "CoppeliaSim " : "V-REP ";
  // Integer division drops the lower digits: 40600 / 100 is 406, and 406 % 100 leaves minor 6.
  return product + std::to_string(programVersion / 10000) + "." + std::to_string(programVersion / 100 % 100) + "." +
         std::to_string(programVersion % 100) + " (program version " + std::to_string(programVersion) + ")";
}

std::string describeOptionalFunctions(const std::vector<std::string>& found,
                                      const std::vector<std::string>& missing) {
  return " -- optional host functions found: " + names(found) + "; not found: " + names(missing);
}

}  // namespace quillon
