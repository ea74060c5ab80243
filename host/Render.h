#pragma once
// A ray caster over the scene's shapes, used by vision sensors (colour and
// depth images) and by the range scanner model. Surfaces are unlit: a ray
// returns the colour of the shape it meets first.
#include <vector>

#include "host/Scene.h"

namespace qhost {

struct RayHit {
  double distance = 0;  // along the unit direction
  Vec3 color;
  int handle = -1;
};

class RayCaster {
 public:
  // Takes the shapes' world poses now; shapes in the subtree of excludeRoot are
  // not seen (a sensor does not see itself), -1 excludes nothing.
  RayCaster(const Scene& scene, int excludeRoot);
  // The nearest hit with minDistance <= distance <= maxDistance; direction must be a unit vector.
  bool cast(const Vec3& origin, const Vec3& direction, double minDistance, double maxDistance, RayHit& hit) const;

 private:
  struct Item {
    Pose toLocal;
    ShapeData shape;
    int handle;
    Vec3 centre;
    double radius;  // bounding sphere; < 0 when unbounded
  };
  std::vector<Item> items_;
};

// Distance along a ray (origin and unit direction in the shape's own frame) to
// each surface crossing of the shape, appended to out.
void intersectShape(const ShapeData& shape, const Vec3& origin, const Vec3& direction, std::vector<double>& out);

// Renders a vision sensor: rgb gets width*height*3 floats, depth width*height
// floats in [0, 1] (linear in the distance along the sensor's z axis between
// its near and far planes, 1 where nothing is seen). Row 0 is the bottom row
// of the picture. The sensor looks along its +z axis with +y up in the picture
// and +x to the left, as a camera behind it would see the scene. Returns
// whether any pixel sees a shape; false with empty buffers for a non-sensor.
bool renderVisionSensor(const Scene& scene, int sensor, std::vector<float>& rgb, std::vector<float>& depth);

}  // namespace qhost
