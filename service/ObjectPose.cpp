/*
 * Reads and sets a named object's world pose, converting between the host's float Euler angles and
 * the service's double roll-pitch-yaw. Each call looks the handle up by name, so nothing is kept
 * between calls. Reading fills the caller's pose once both host queries have succeeded; writing
 * converts and checks the numbers before it looks for the object.
 */
#include "service/ObjectPose.h"

#include <cmath>

#include "base/HostApi.h"
#include "base/Output.h"
#include "service/PoseAngles.h"

namespace quillon {
namespace {

// As the reference frame, -1 makes the host measure in the world and not relative to another
// object.
const int worldFrame = -1;

bool finite(const float (&values)[3]) {
  return std::isfinite(values[0]) && std::isfinite(values[1]) && std::isfinite(values[2]);
}

// The object's handle; -1 (with its line printed) when the host knows no such name.
int handleOf(const std::string& name) {
  const int handle = simGetObjectHandle(name.c_str());
  if (handle < 0) printLine(" --- Failed to get object handle.");
  return handle;
}

}  // namespace

PoseOutcome readObjectPose(const std::string& name, ObjectPose& pose) {
  const int handle = handleOf(name);
  if (handle < 0) return PoseOutcome::noSuchObject;
  float position[3];
  float angles[3];
  if (simGetObjectPosition(handle, worldFrame, position) < 0 ||
      simGetObjectOrientation(handle, worldFrame, angles) < 0) {
    printLine(" --- Failed to get the object's pose.");
    return PoseOutcome::failed;
  }
  const RollPitchYaw rpy = rollPitchYawFromHostAngles(HostEulerAngles{angles[0], angles[1], angles[2]});
  pose.x = position[0];
  pose.y = position[1];
  pose.z = position[2];
  pose.roll = rpy.roll;
  pose.pitch = rpy.pitch;
  pose.yaw = rpy.yaw;
  return PoseOutcome::done;
}

PoseOutcome writeObjectPose(const std::string& name, const ObjectPose& pose) {
  // NaN or infinite angles come out of the trigonometry as NaN, so checking the converted floats
  // also covers the input.
  const HostEulerAngles e = hostAnglesFromRollPitchYaw(RollPitchYaw{pose.roll, pose.pitch, pose.yaw});
  const float position[3] = {static_cast<float>(pose.x), static_cast<float>(pose.y), static_cast<float>(pose.z)};
  const float angles[3] = {static_cast<float>(e.alpha), static_cast<float>(e.beta), static_cast<float>(e.gamma)};
  // A host may take what it is given: never hand it values that break its scene.
  if (!finite(position) || !finite(angles)) {
    printLine(" --- The pose is not finite.");
    return PoseOutcome::failed;
  }
  // Looked up after the check: a NaN pose for an unknown name gives failed, not noSuchObject.
  const int handle = handleOf(name);
  if (handle < 0) return PoseOutcome::noSuchObject;
  if (simSetObjectOrientation(handle, worldFrame, angles) < 0 ||
      simSetObjectPosition(handle, worldFrame, position) < 0) {
    printLine(" --- Failed to set the object's pose.");
    return PoseOutcome::failed;
  }
  return PoseOutcome::done;
}

}  // namespace quillon
