#pragma once
// The argument string handed to the manager's createComponent for a spawned
// component: the type, the tick-driven context type, the kind's keys and the
// caller's argument, unescaped.
#include <string>
#include <vector>

namespace quillon {

// "<type>?exec_cxt.periodic.type=SynchExtTriggerEC&<pairs>&<argument>";
// pairs are key=value texts in order.
std::string spawnArgument(const std::string& type, const std::vector<std::string>& pairs,
                          const std::string& argument);

// RobotRTC: the object, its joints' names and handles.
std::string robotSpawnArgument(const std::string& name, int handle, const std::vector<std::string>& jointNames,
                               const std::vector<int>& jointHandles, const std::string& argument);
// RangeRTC, AccelerometerRTC, GyroRTC: the object and its tube.
std::string tubeSpawnArgument(const std::string& type, const std::string& name, int handle, int tube,
                              const std::string& argument);
// CameraRTC, DepthRTC, ObjectRTC: the object alone.
std::string objectSpawnArgument(const std::string& type, const std::string& name, int handle,
                                const std::string& argument);

// Texts or integers joined by "," with no blanks.
std::string joinNames(const std::vector<std::string>& names);
std::string joinHandles(const std::vector<int>& handles);

// The accelerometer's and gyro's tube: prefix and the host's name suffix in
// decimal, a negative one included ("accelerometerData-1").
std::string suffixedTubeName(const std::string& prefix, int suffix);
// The range scanner's tube: the model name and "_HOKUYO".
std::string rangeTubeName(const std::string& name);

}  // namespace quillon
