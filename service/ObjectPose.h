#pragma once
// The world pose of a named scene object, read and set through the host (on
// the host thread) in the service's terms: metres, and roll-pitch-yaw in
// radians (R = Rz(yaw)·Ry(pitch)·Rx(roll)).
#include <string>

namespace quillon {

struct ObjectPose {
  double x = 0, y = 0, z = 0;
  double roll = 0, pitch = 0, yaw = 0;
};

enum class PoseOutcome { done, noSuchObject, failed };

// Fills pose only when done. Prints a line saying why when not.
PoseOutcome readObjectPose(const std::string& name, ObjectPose& pose);
// Moves the object with everything below it. A pose that is not finite in
// the host's floats is refused before the host is asked anything.
PoseOutcome writeObjectPose(const std::string& name, const ObjectPose& pose);

}  // namespace quillon
