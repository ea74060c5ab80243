#pragma once
// The scene: a tree of objects with handles, unique names, types, local poses
// and the data of each kind. Handles are indices into the object list, given in
// the order objects were added, and never reused within a scene.
#include <string>
#include <unordered_map>
#include <vector>

#include "host/Math.h"

namespace qhost {

// Object type numbers as the C API reports them.
enum ObjectType {
  kShape = 0,
  kJoint = 1,
  kCamera = 3,
  kDummy = 4,
  kProximitySensor = 5,
  kVisionSensor = 9,
  kForceSensor = 12,
};

enum class ShapeKind { Box, Sphere, Plane, Cylinder };

struct ShapeData {
  ShapeKind kind = ShapeKind::Box;
  // Box: full edge lengths. Plane: x, y extent (0 = unbounded), lies in its z = 0 plane.
  // Sphere: radius in x. Cylinder: radius in x, height in z, axis along z.
  Vec3 size{0.1, 0.1, 0.1};
  Vec3 color{0.5, 0.5, 0.5};
};

enum class JointKind { Revolute, Prismatic };
enum class JointMode { Position, Velocity };

struct JointData {
  JointKind kind = JointKind::Revolute;
  JointMode mode = JointMode::Position;
  double position = 0;        // radians or metres
  double targetPosition = 0;
  double targetVelocity = 0;
  double maxForce = 100;      // N or N m
  double maxVelocity = 3.1415926535897931;  // rad/s or m/s, position mode only
  bool limited = false;
  double lower = 0, upper = 0;
  double inertia = 0.1;       // kg m^2 or kg moved by the motor
  double damping = 0;         // viscous friction, N s/m or N m s/rad
  double velocity = 0;        // state of the last step
  double force = 0;           // motor effort of the last step
};

struct VisionData {
  int width = 64, height = 48;
  double viewAngle = 1.0471975511965976;  // the larger field of view, radians
  double nearPlane = 0.01, farPlane = 10;
};

struct ProximityData {
  double range = 5;
};

enum class ModelKind { None, Accelerometer, Gyro, RangeScanner };

struct ModelData {
  ModelKind kind = ModelKind::None;
  int points = 0;      // range scanner: rays per scan
  double angle = 0;    // range scanner: total scanned angle, radians
};

struct SceneObject {
  int handle = -1;
  std::string name;
  ObjectType type = kDummy;
  int parent = -1;
  std::vector<int> children;
  Pose local;  // relative to the parent's frame (for a joint's child: after the joint's motion)
  ShapeData shape;
  JointData joint;
  VisionData vision;
  ProximityData proximity;
  ModelData model;
};

class Scene {
 public:
  // Adds an object under parent (-1 = top level); returns its handle, or -1 when
  // the name is empty or taken or the parent is unknown.
  int add(SceneObject object, int parent);

  const SceneObject* find(int handle) const;
  SceneObject* find(int handle);
  int handleOf(const std::string& name) const;
  const std::vector<SceneObject>& objects() const { return objects_; }
  // Mutable access for stepping; names and the tree must not change through it.
  std::vector<SceneObject>& objects() { return objects_; }
  const std::vector<int>& roots() const { return roots_; }

  // The frame of the object itself in the world.
  Pose worldPose(int handle) const;
  // The frame its children hang from: for a joint, its own frame moved by the joint.
  Pose childFrame(int handle) const;
  // Moves the object (and with it its subtree) so that its own frame is `world`.
  void setWorldPose(int handle, const Pose& world);
  bool isInSubtree(int handle, int root) const;

  Vec3 background{0, 0, 0};

 private:
  std::vector<SceneObject> objects_;
  std::vector<int> roots_;
  std::unordered_map<std::string, int> byName_;
};

// The motion of a joint at a position: a turn about, or a shift along, its z axis.
Pose jointMotion(const JointData& joint);

// The number after the last "#" of a name ("Gyro#2" -> 2); -1 when there is none.
int nameSuffix(const std::string& name);

}  // namespace qhost
