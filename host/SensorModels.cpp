/*
 * Computes what simulated sensors would measure and sends each result as raw floats through a
 * tube. attach opens an end per model and records its starting pose; step then derives readings
 * from the current pose and the stored history and shifts that history on, so it has to run once
 * per simulation step, after the scene has moved. resetMotion restarts the history without
 * reopening tubes, and detach closes the ends.
 */
#include "host/SensorModels.h"

#include <cmath>

#include "host/Render.h"

namespace qhost {

std::string modelTubeName(const SceneObject& model) {
  switch (model.model.kind) {
    case ModelKind::Accelerometer:
      return "accelerometerData" + std::to_string(nameSuffix(model.name));
    case ModelKind::Gyro:
      return "gyroData" + std::to_string(nameSuffix(model.name));
    case ModelKind::RangeScanner:
      return model.name + "_HOKUYO";
    case ModelKind::None:
      break;
  }
  return std::string();
}

Vec3 accelerometerReading(const Vec3& now, const Vec3& before, const Vec3& twoBefore, const Mat3& rotation,
                          double dt) {
  // Second difference of position: x of 0, 0.1 and 0.4 at steps of 0.1 s gives (0.4 - 0.2 + 0) /
  // 0.01 = 20. dt must not be 0.
  Vec3 acceleration = (now - before * 2.0 + twoBefore) * (1.0 / (dt * dt));
  return rotation.transposed() * (acceleration + Vec3(0, 0, kGravity));
}

Vec3 gyroReading(const Mat3& before, const Mat3& now, double dt) {
  return rotationVector(before.transposed() * now) * (1.0 / dt);
}

int soleProximitySensor(const Scene& scene, int model) {
  int found = -1, count = 0;
  for (const SceneObject& o : scene.objects()) {
    // The model itself is skipped because isInSubtree counts the root as part of its own subtree.
    // The loop goes on past a first match, since a second one makes the answer -1.
    if (o.type != kProximitySensor || o.handle == model || !scene.isInSubtree(o.handle, model)) continue;
    found = o.handle;
    ++count;
  }
  return count == 1 ? found : -1;
}

bool rangeScan(const Scene& scene, int model, std::vector<float>& out) {
  const SceneObject* m = scene.find(model);
  int sensor = soleProximitySensor(scene, model);
  if (m == nullptr || sensor < 0) return false;
  Pose modelPose = scene.worldPose(model);
  Pose toModel = modelPose.inverse();
  Vec3 origin = scene.worldPose(sensor).pos;
  double range = scene.find(sensor)->proximity.range;
  RayCaster caster(scene, model);
  int n = m->model.points;
  for (int i = 0; i < n; ++i) {
    // Both ends of the angle get a ray: three points over pi give -pi/2, 0 and pi/2. A single ray
    // would divide by 0, so it looks along +x instead.
    double bearing = n > 1 ? -0.5 * m->model.angle + m->model.angle * i / (n - 1) : 0.0;
    Vec3 dir = modelPose.rot * Vec3(std::cos(bearing), std::sin(bearing), 0);
    RayHit hit;
    double distance = caster.cast(origin, dir, 0.0, range, hit) ? hit.distance : range;
    Vec3 p = toModel.apply(origin + dir * distance);
    out.push_back(static_cast<float>(p.x));
    out.push_back(static_cast<float>(p.y));
    out.push_back(static_cast<float>(p.z));
  }
  return true;
}

void SensorModels::attach(const Scene& scene, Tubes& tubes) {
  for (const SceneObject& o : scene.objects()) {
    if (o.model.kind == ModelKind::None) continue;
    Pose pose = scene.worldPose(o.handle);
    models_.push_back({o.handle, o.model.kind, tubes.open(0, modelTubeName(o), 1), pose.pos, pose.pos, pose.rot});
  }
}

void SensorModels::detach(Tubes& tubes) {
  for (const Model& m : models_) tubes.close(m.tube);
  models_.clear();
}

void SensorModels::resetMotion(const Scene& scene) {
  for (Model& m : models_) {
    Pose pose = scene.worldPose(m.handle);
    // Equal past positions mean zero velocity, so a pose jump between runs does not show up as a
    // huge acceleration.
    m.before = m.twoBefore = pose.pos;
    m.rotationBefore = pose.rot;
  }
}

void SensorModels::step(const Scene& scene, Tubes& tubes, double dt) {
  for (Model& m : models_) {
    Pose pose = scene.worldPose(m.handle);
    float values[3];
    switch (m.kind) {
      case ModelKind::Accelerometer: {
        Vec3 a = accelerometerReading(pose.pos, m.before, m.twoBefore, pose.rot, dt);
        values[0] = static_cast<float>(a.x);
        values[1] = static_cast<float>(a.y);
        values[2] = static_cast<float>(a.z);
        tubes.write(m.tube, reinterpret_cast<const char*>(values), sizeof(values));
        break;
      }
      case ModelKind::Gyro: {
        Vec3 w = gyroReading(m.rotationBefore, pose.rot, dt);
        values[0] = static_cast<float>(w.x);
        values[1] = static_cast<float>(w.y);
        values[2] = static_cast<float>(w.z);
        tubes.write(m.tube, reinterpret_cast<const char*>(values), sizeof(values));
        break;
      }
      case ModelKind::RangeScanner:
        scratch_.clear();
        if (rangeScan(scene, m.handle, scratch_))
          tubes.write(m.tube, reinterpret_cast<const char*>(scratch_.data()), scratch_.size() * sizeof(float));
        break;
      case ModelKind::None:
        break;
    }
    // twoBefore must take the old before ahead of its overwrite; swapped, both would hold the
    // current position and the next acceleration would be wrong.
    m.twoBefore = m.before;
    m.before = pose.pos;
    m.rotationBefore = pose.rot;
  }
}

}  // namespace qhost
