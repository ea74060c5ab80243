/*
 * Finds what rays meet among the scene's shapes and builds sensor images from it. RayCaster copies
 * each shape with the inverse of its world pose, and cast moves the ray into the shape's own
 * frame, where intersectShape lists the surface crossings. Poses are rigid, so a distance found
 * there is also the world distance. renderVisionSensor sends one ray per pixel through a single
 * caster, which must be built anew once the scene has changed.
 */
#include "host/Render.h"

#include <algorithm>
#include <cmath>

namespace qhost {

namespace {

// Narrows [enter, leave] to the part of the ray between two parallel faces. With half 1, origin -3
// and direction 1, the faces are crossed at 2 and 4.
void slab(double o, double d, double half, double& enter, double& leave) {
  if (std::fabs(d) < 1e-300) {
    if (o < -half || o > half) {
      // A parallel ray outside the faces can't hit. Later slabs only raise enter and lower leave,
      // so the interval stays empty.
      enter = 1;
      leave = 0;
    }
    return;
  }
  double t1 = (-half - o) / d, t2 = (half - o) / d;
  if (t1 > t2) std::swap(t1, t2);
  enter = std::max(enter, t1);
  leave = std::min(leave, t2);
}

// Radius around the shape's origin, or -1 for a plane without two positive sizes, which cast then
// never culls. A cylinder of radius 3 and height 8 gives sqrt(9 + 16) = 5.
double boundingRadius(const ShapeData& s) {
  switch (s.kind) {
    case ShapeKind::Box:
      return 0.5 * norm(s.size);
    case ShapeKind::Sphere:
      return s.size.x;
    case ShapeKind::Cylinder:
      return std::sqrt(s.size.x * s.size.x + 0.25 * s.size.z * s.size.z);
    case ShapeKind::Plane:
      return (s.size.x > 0 && s.size.y > 0) ? 0.5 * std::hypot(s.size.x, s.size.y) : -1;
  }
  return -1;
}

}  // namespace

// Crossings may be negative, behind the origin, and come in no fixed order; cast does the
// filtering.
void intersectShape(const ShapeData& s, const Vec3& o, const Vec3& d, std::vector<double>& out) {
  switch (s.kind) {
    case ShapeKind::Box: {
      double enter = -INFINITY, leave = INFINITY;
      slab(o.x, d.x, 0.5 * s.size.x, enter, leave);
      slab(o.y, d.y, 0.5 * s.size.y, enter, leave);
      slab(o.z, d.z, 0.5 * s.size.z, enter, leave);
      if (enter <= leave) {
        out.push_back(enter);
        out.push_back(leave);
      }
      break;
    }
    case ShapeKind::Sphere: {
      // The quadratic's leading factor is left out because the direction has length 1. From 5
      // units before the centre of a unit sphere, b = -5 and c = 24, giving 4 and 6.
      double b = dot(o, d), c = dot(o, o) - s.size.x * s.size.x;
      double disc = b * b - c;
      if (disc >= 0) {
        double r = std::sqrt(disc);
        out.push_back(-b - r);
        out.push_back(-b + r);
      }
      break;
    }
    case ShapeKind::Plane: {
      if (std::fabs(d.z) < 1e-300) break;
      double t = -o.z / d.z;
      double x = o.x + t * d.x, y = o.y + t * d.y;
      // A size of 0 or less leaves the plane unbounded along that axis.
      if ((s.size.x <= 0 || std::fabs(x) <= 0.5 * s.size.x) && (s.size.y <= 0 || std::fabs(y) <= 0.5 * s.size.y))
        out.push_back(t);
      break;
    }
    case ShapeKind::Cylinder: {
      double r2 = s.size.x * s.size.x, half = 0.5 * s.size.z;
      // Only the x and y parts count for the side wall, so a is usually below 1 and must stay in
      // the formula. A ray along the axis has a = 0 and can meet only the caps.
      double a = d.x * d.x + d.y * d.y;
      if (a > 1e-300) {
        double b = o.x * d.x + o.y * d.y, c = o.x * o.x + o.y * o.y - r2;
        double disc = b * b - a * c;
        if (disc >= 0) {
          double r = std::sqrt(disc);
          for (double t : {(-b - r) / a, (-b + r) / a})
            if (std::fabs(o.z + t * d.z) <= half) out.push_back(t);
        }
      }
      if (std::fabs(d.z) > 1e-300) {
        for (double zc : {-half, half}) {
          double t = (zc - o.z) / d.z;
          double x = o.x + t * d.x, y = o.y + t * d.y;
          if (x * x + y * y <= r2) out.push_back(t);
        }
      }
      break;
    }
  }
}

RayCaster::RayCaster(const Scene& scene, int excludeRoot) {
  for (const SceneObject& o : scene.objects()) {
    if (o.type != kShape) continue;
    if (excludeRoot >= 0 && scene.isInSubtree(o.handle, excludeRoot)) continue;
    Pose world = scene.worldPose(o.handle);
    items_.push_back({world.inverse(), o.shape, o.handle, world.pos, boundingRadius(o.shape)});
  }
}

bool RayCaster::cast(const Vec3& origin, const Vec3& direction, double minDistance, double maxDistance,
                     RayHit& hit) const {
  bool found = false;
  double best = maxDistance;
  std::vector<double> crossings;
  crossings.reserve(4);
  for (const Item& item : items_) {
    if (item.radius >= 0) {
      // Skip shapes whose bounding sphere the ray misses or that lie beyond the best hit.
      Vec3 toCentre = item.centre - origin;
      double along = dot(toCentre, direction);
      // Squared distance from the centre to the ray's line. A centre 10 ahead and 3 aside gives
      // 109 - 100 = 9, so a radius of 2 is skipped.
      double off2 = dot(toCentre, toCentre) - along * along;
      if (off2 > item.radius * item.radius || along + item.radius < minDistance || along - item.radius > best) continue;
    }
    crossings.clear();
    intersectShape(item.shape, item.toLocal.apply(origin), item.toLocal.rot * direction, crossings);
    for (double t : crossings) {
      // Both limits are inclusive, and best shrinks with each hit, so later shapes must be at
      // least as near. On a miss, hit is left unchanged.
      if (t >= minDistance && t <= best) {
        best = t;
        hit.distance = t;
        hit.color = item.shape.color;
        hit.handle = item.handle;
        found = true;
      }
    }
  }
  return found;
}

bool renderVisionSensor(const Scene& scene, int sensor, std::vector<float>& rgb, std::vector<float>& depth) {
  const SceneObject* s = scene.find(sensor);
  rgb.clear();
  depth.clear();
  if (s == nullptr || s->type != kVisionSensor) return false;
  const VisionData& v = s->vision;
  const int w = v.width, h = v.height;
  rgb.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 3, 0.0f);
  depth.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 1.0f);
  double t = std::tan(0.5 * v.viewAngle);
  // The view angle spans the longer side. At 90 degrees and 640 by 480, tanX is 1 and tanY 0.75.
  double tanX = w >= h ? t : t * w / h;
  double tanY = w >= h ? t * h / w : t;
  Pose pose = scene.worldPose(sensor);
  RayCaster caster(scene, sensor);
  bool seen = false;
  for (int row = 0; row < h; ++row) {
    // Rays pass through pixel centres: with two rows, the factors are -0.5 and 0.5.
    double py = (2.0 * (row + 0.5) / h - 1.0) * tanY;
    for (int col = 0; col < w; ++col) {
      double px = (2.0 * (col + 0.5) / w - 1.0) * tanX;
      Vec3 local(-px, py, 1.0);  // z = 1: a distance along it is the z depth times its length
      double length = norm(local);
      Vec3 dir = pose.rot * (local * (1.0 / length));
      size_t k = static_cast<size_t>(row) * static_cast<size_t>(w) + static_cast<size_t>(col);
      RayHit hit;
      Vec3 color = scene.background;
      // The planes are z depths, while cast measures along the slanted ray, hence the factor
      // length. With length 1.25, depth 2 lies at distance 2.5.
      if (caster.cast(pose.pos, dir, v.nearPlane * length, v.farPlane * length, hit)) {
        double z = hit.distance / length;
        // With near 1 and far 5, a z of 3 gives 0.5; the clamp absorbs rounding at the planes.
        depth[k] = static_cast<float>(std::min(1.0, std::max(0.0, (z - v.nearPlane) / (v.farPlane - v.nearPlane))));
        color = hit.color;
        seen = true;
      }
      rgb[3 * k] = static_cast<float>(color.x);
      rgb[3 * k + 1] = static_cast<float>(color.y);
      rgb[3 * k + 2] = static_cast<float>(color.z);
    }
  }
  return seen;
}

}  // namespace qhost
