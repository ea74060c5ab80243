#pragma once
// The host's Euler angles and roll-pitch-yaw, each turned into the other.
// The host composes R = Rx(alpha)·Ry(beta)·Rz(gamma); the service speaks the
// robotics convention R = Rz(yaw)·Ry(pitch)·Rx(roll). Both in radians.

namespace quillon {

struct HostEulerAngles {
  double alpha = 0, beta = 0, gamma = 0;
};

struct RollPitchYaw {
  double roll = 0, pitch = 0, yaw = 0;
};

// Roll and yaw in [-pi, pi], pitch in [-pi/2, pi/2]. At pitch = +-pi/2 only
// yaw - roll (yaw + roll) is defined: roll is 0 then.
RollPitchYaw rollPitchYawFromHostAngles(const HostEulerAngles& angles);

// Alpha and gamma in [-pi, pi], beta in [-pi/2, pi/2]. At beta = +-pi/2 only
// alpha + gamma (alpha - gamma) is defined: gamma is 0 then, as the host
// reports it.
HostEulerAngles hostAnglesFromRollPitchYaw(const RollPitchYaw& angles);

}  // namespace quillon
