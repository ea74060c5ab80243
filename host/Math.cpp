#include "host/Math.h"

#include <algorithm>
#include <cmath>

namespace qhost {

double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double norm(const Vec3& a) { return std::sqrt(dot(a, a)); }

Vec3 normalized(const Vec3& a) {
  double n = norm(a);
  return n > 0 ? a * (1.0 / n) : a;
}

Mat3 Mat3::operator*(const Mat3& o) const {
  Mat3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.m[i][j] = m[i][0] * o.m[0][j] + m[i][1] * o.m[1][j] + m[i][2] * o.m[2][j];
  return r;
}

Vec3 Mat3::operator*(const Vec3& v) const {
  return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
          m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

Mat3 Mat3::transposed() const {
  Mat3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.m[i][j] = m[j][i];
  return r;
}

Pose Pose::operator*(const Pose& o) const {
  Pose r;
  r.rot = rot * o.rot;
  r.pos = rot * o.pos + pos;
  return r;
}

Pose Pose::inverse() const {
  Pose r;
  r.rot = rot.transposed();
  r.pos = -(r.rot * pos);
  return r;
}

Mat3 rotationX(double a) {
  Mat3 r;
  double c = std::cos(a), s = std::sin(a);
  r.m[1][1] = c;
  r.m[1][2] = -s;
  r.m[2][1] = s;
  r.m[2][2] = c;
  return r;
}

Mat3 rotationY(double a) {
  Mat3 r;
  double c = std::cos(a), s = std::sin(a);
  r.m[0][0] = c;
  r.m[0][2] = s;
  r.m[2][0] = -s;
  r.m[2][2] = c;
  return r;
}

Mat3 rotationZ(double a) {
  Mat3 r;
  double c = std::cos(a), s = std::sin(a);
  r.m[0][0] = c;
  r.m[0][1] = -s;
  r.m[1][0] = s;
  r.m[1][1] = c;
  return r;
}

Mat3 rotationFromEuler(const Vec3& e) { return rotationX(e.x) * rotationY(e.y) * rotationZ(e.z); }

Vec3 eulerFromRotation(const Mat3& r) {
  // R = Rx(a) Ry(b) Rz(g): R[0][2] = sin b, R[1][2] = -sin a cos b, R[2][2] = cos a cos b,
  // R[0][1] = -cos b sin g, R[0][0] = cos b cos g.
  double sb = std::max(-1.0, std::min(1.0, r.m[0][2]));
  double beta = std::asin(sb);
  if (std::fabs(sb) > 1.0 - 1e-12) {
    // Gimbal lock: only alpha + gamma (or alpha - gamma) is defined; put it all in alpha.
    return {std::atan2(r.m[2][1], r.m[1][1]), beta, 0.0};
  }
  return {std::atan2(-r.m[1][2], r.m[2][2]), beta, std::atan2(-r.m[0][1], r.m[0][0])};
}

Vec3 rotationVector(const Mat3& r) {
  double trace = r.m[0][0] + r.m[1][1] + r.m[2][2];
  double c = std::max(-1.0, std::min(1.0, (trace - 1.0) * 0.5));
  double angle = std::acos(c);
  Vec3 axis(r.m[2][1] - r.m[1][2], r.m[0][2] - r.m[2][0], r.m[1][0] - r.m[0][1]);
  double s = norm(axis);  // 2 sin(angle)
  if (angle < 1e-9) return axis * 0.5;  // small angles: the skew part is the vector
  if (s > 1e-6) return axis * (angle / s);
  // Angle near pi: the axis from the diagonal of (R + I) / 2 = n n^T.
  Vec3 n(std::sqrt(std::max(0.0, (r.m[0][0] + 1) * 0.5)), std::sqrt(std::max(0.0, (r.m[1][1] + 1) * 0.5)),
         std::sqrt(std::max(0.0, (r.m[2][2] + 1) * 0.5)));
  if (n.x >= n.y && n.x >= n.z) {
    n.y = std::copysign(n.y, r.m[0][1]);
    n.z = std::copysign(n.z, r.m[0][2]);
  } else if (n.y >= n.z) {
    n.x = std::copysign(n.x, r.m[0][1]);
    n.z = std::copysign(n.z, r.m[1][2]);
  } else {
    n.x = std::copysign(n.x, r.m[0][2]);
    n.y = std::copysign(n.y, r.m[1][2]);
  }
  return normalized(n) * angle;
}

}  // namespace qhost
