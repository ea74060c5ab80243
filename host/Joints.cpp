#include "host/Joints.h"

#include <algorithm>
#include <cmath>

namespace qhost {

void stepJoint(JointData& joint, double dt) {
  if (!(dt > 0)) return;
  double maxForce = std::fabs(joint.maxForce);
  double desired;
  if (joint.mode == JointMode::Position) {
    double target = joint.targetPosition;
    if (joint.limited) target = std::min(joint.upper, std::max(joint.lower, target));
    double error = target - joint.position;
    // Fastest approach that can still stop at the target, never past it in one step.
    double braking = std::sqrt(2.0 * (maxForce / joint.inertia) * std::fabs(error));
    double speed = std::min(std::min(joint.maxVelocity, braking), std::fabs(error) / dt);
    desired = std::copysign(speed, error);
  } else {
    desired = joint.targetVelocity;
  }
  // Force needed to reach the desired velocity in this step: inertia plus damping.
  double force = joint.inertia * (desired - joint.velocity) / dt + joint.damping * desired;
  double velocity = desired;
  if (std::fabs(force) > maxForce) {
    force = std::copysign(maxForce, force);
    velocity = (force + joint.inertia * joint.velocity / dt) / (joint.inertia / dt + joint.damping);
  }
  double position = joint.position + velocity * dt;
  if (joint.limited && (position < joint.lower || position > joint.upper)) {
    position = std::min(joint.upper, std::max(joint.lower, position));
    velocity = 0;
  }
  if (!std::isfinite(position) || !std::isfinite(velocity) || !std::isfinite(force)) {
    // Targets of absurd size must not poison the scene: hold the joint.
    velocity = 0;
    force = 0;
    position = joint.position;
  }
  joint.position = position;
  joint.velocity = velocity;
  joint.force = force;
}

}  // namespace qhost
