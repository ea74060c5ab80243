#pragma once
// What the plug-in says at start about the simulator it runs in.
#include <string>
#include <vector>

namespace quillon {

// "V-REP 3.6.2 (program version 30602)", "CoppeliaSim 4.6.0 (program version
// 40600)": the program version is major * 10000 + minor * 100 + patch, and
// V-REP was renamed CoppeliaSim at 4.0.0.
std::string describeSimulator(int programVersion);
// The line naming the optional host functions found and those missing.
std::string describeOptionalFunctions(const std::vector<std::string>& found,
                                      const std::vector<std::string>& missing);

}  // namespace quillon
