#pragma once
// Small 3-D geometry for the scene: vectors, rotation matrices and rigid poses.
// Everything inside the host works in double precision; the C API converts to
// and from the 32-bit floats that plug-ins exchange.

namespace qhost {

struct Vec3 {
  double x = 0, y = 0, z = 0;
  Vec3() = default;
  Vec3(double ax, double ay, double az) : x(ax), y(ay), z(az) {}
  Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vec3 operator*(double s) const { return {x * s, y * s, z * s}; }
  Vec3 operator-() const { return {-x, -y, -z}; }
  double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
};

double dot(const Vec3& a, const Vec3& b);
Vec3 cross(const Vec3& a, const Vec3& b);
double norm(const Vec3& a);
Vec3 normalized(const Vec3& a);

struct Mat3 {
  double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  Mat3 operator*(const Mat3& o) const;
  Vec3 operator*(const Vec3& v) const;
  Mat3 transposed() const;
};

// A rigid transform: p_parent = rot * p_local + pos.
struct Pose {
  Mat3 rot;
  Vec3 pos;
  Pose operator*(const Pose& o) const;
  Vec3 apply(const Vec3& p) const { return rot * p + pos; }
  Pose inverse() const;
};

Mat3 rotationX(double angle);
Mat3 rotationY(double angle);
Mat3 rotationZ(double angle);

// The host's Euler angles (alpha, beta, gamma): R = Rx(alpha) * Ry(beta) * Rz(gamma).
Mat3 rotationFromEuler(const Vec3& angles);
Vec3 eulerFromRotation(const Mat3& r);

// Axis times angle (radians) of a rotation matrix, angle in [0, pi].
Vec3 rotationVector(const Mat3& r);

}  // namespace qhost
