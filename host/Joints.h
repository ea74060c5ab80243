#pragma once
// Joint motors: a kinematic model in which the motor drives the joint towards
// its target, limited by the maximum velocity (position mode) and by the
// maximum force acting on the joint's inertia and damping.
#include "host/Scene.h"

namespace qhost {

// Advances one joint by dt seconds; updates position, velocity and force.
void stepJoint(JointData& joint, double dt);

}  // namespace qhost
