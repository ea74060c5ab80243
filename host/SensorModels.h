#pragma once
// The sensor models of a scene (accelerometer, gyro, range scanner). Each owns
// one end of its tube and writes one message per simulation step.
#include <string>
#include <vector>

#include "host/Scene.h"
#include "host/Tubes.h"

namespace qhost {

constexpr double kGravity = 9.81;

// The tube a model writes into: "accelerometerData"/"gyroData" + name suffix, or name + "_HOKUYO".
std::string modelTubeName(const SceneObject& model);

// Specific force in the sensor frame from three successive world positions
// (now, one and two steps before) and the sensor's world rotation now: the
// acceleration plus (0, 0, 9.81) for gravity, so a level sensor at rest reads (0, 0, 9.81).
Vec3 accelerometerReading(const Vec3& now, const Vec3& before, const Vec3& twoBefore, const Mat3& rotation, double dt);

// Angular velocity in the sensor frame (rad/s) from its world rotations one step apart.
Vec3 gyroReading(const Mat3& before, const Mat3& now, double dt);

// One scan of a range scanner model: points x, y, z (in the model's frame)
// appended to out, rays spread evenly over the model's scan angle in its x-y
// plane, symmetric about +x, cast from its proximity sensor out to that
// sensor's range; a ray that meets nothing gives the point at that range.
// False (and nothing appended) unless exactly one proximity sensor lies below the model.
bool rangeScan(const Scene& scene, int model, std::vector<float>& out);

// The proximity sensor below a model when there is exactly one; -1 otherwise.
int soleProximitySensor(const Scene& scene, int model);

class SensorModels {
 public:
  // Opens the tube end of every model in the scene.
  void attach(const Scene& scene, Tubes& tubes);
  // Closes the models' tube ends and forgets them.
  void detach(Tubes& tubes);
  // Takes the current poses as the history of a sensor at rest (start of a run).
  void resetMotion(const Scene& scene);
  // One message per model, for the scene as it is after a step of dt seconds.
  void step(const Scene& scene, Tubes& tubes, double dt);

 private:
  struct Model {
    int handle;
    ModelKind kind;
    int tube;
    Vec3 before, twoBefore;
    Mat3 rotationBefore;
  };
  std::vector<Model> models_;
  std::vector<float> scratch_;
};

}  // namespace qhost
