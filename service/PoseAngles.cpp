#include "service/PoseAngles.h"

#include <cmath>

namespace quillon {
namespace {

struct Rotation {
  double m[3][3];
};

Rotation product(const Rotation& a, const Rotation& b) {
  Rotation r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
  return r;
}

Rotation aboutX(double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return {{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
}

Rotation aboutY(double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return {{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
}

Rotation aboutZ(double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return {{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
}

// Below this cosine of the middle angle the outer two angles turn about one
// axis, as far as the host's float angles tell (they resolve about 1e-7 rad
// near the poles); their split is then noise, so it is fixed instead.
const double kLockCosine = 1e-6;

}  // namespace

RollPitchYaw rollPitchYawFromHostAngles(const HostEulerAngles& angles) {
  const Rotation r = product(product(aboutX(angles.alpha), aboutY(angles.beta)), aboutZ(angles.gamma));
  // R = Rz(yaw) Ry(pitch) Rx(roll): R[2][0] = -sin pitch, R[0][0] = cos pitch cos yaw,
  // R[1][0] = cos pitch sin yaw, R[2][1] = cos pitch sin roll, R[2][2] = cos pitch cos roll.
  RollPitchYaw out;
  const double cosPitch = std::hypot(r.m[0][0], r.m[1][0]);
  out.pitch = std::atan2(-r.m[2][0], cosPitch);
  if (cosPitch < kLockCosine) {
    // R[0][1] = -sin(yaw -+ roll), R[1][1] = cos(yaw -+ roll) at pitch = +-pi/2.
    out.yaw = std::atan2(-r.m[0][1], r.m[1][1]);
    return out;
  }
  out.roll = std::atan2(r.m[2][1], r.m[2][2]);
  out.yaw = std::atan2(r.m[1][0], r.m[0][0]);
  return out;
}

HostEulerAngles hostAnglesFromRollPitchYaw(const RollPitchYaw& angles) {
  const Rotation r = product(product(aboutZ(angles.yaw), aboutY(angles.pitch)), aboutX(angles.roll));
  // R = Rx(alpha) Ry(beta) Rz(gamma): R[0][2] = sin beta, R[1][2] = -sin alpha cos beta,
  // R[2][2] = cos alpha cos beta, R[0][1] = -cos beta sin gamma, R[0][0] = cos beta cos gamma.
  HostEulerAngles out;
  const double cosBeta = std::hypot(r.m[1][2], r.m[2][2]);
  out.beta = std::atan2(r.m[0][2], cosBeta);
  if (cosBeta < kLockCosine) {
    // R[2][1] = sin(alpha +- gamma), R[1][1] = cos(alpha +- gamma) at beta = +-pi/2.
    out.alpha = std::atan2(r.m[2][1], r.m[1][1]);
    return out;
  }
  out.alpha = std::atan2(-r.m[1][2], r.m[2][2]);
  out.gamma = std::atan2(-r.m[0][1], r.m[0][0]);
  return out;
}

}  // namespace quillon
