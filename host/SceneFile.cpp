/*
 * Turns JSON text into a Scene, strictly: keys not allowed for an object's type, wrong types and
 * out-of-range values are errors. loadSceneFile reads the file and hands its text to parseScene,
 * which walks the objects depth first through readObject; that picks the reader for the type,
 * fills a SceneObject and adds it to the scene before its children. Helpers report trouble by
 * throwing through fail with the place in the tree, and parseScene catches it and returns false
 * plus a message. The caller's scene is replaced only when everything succeeded.
 */
#include "host/SceneFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace qhost {
namespace {

using nlohmann::json;

struct SceneError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The [[noreturn]] matters to typeFromName, which ends in a call to this and has no return after
// it.
[[noreturn]] void fail(const std::string& where, const std::string& what) { throw SceneError(where + ": " + what); }

// Refusing non-finite values here lets callers test ranges with plain comparisons: a NaN would
// slip through a check such as v < 0 || v > 1.
double number(const json& j, const std::string& where, const char* key) {
  if (!j.is_number()) fail(where, std::string("'") + key + "' must be a number");
  double v = j.get<double>();
  if (!std::isfinite(v)) fail(where, std::string("'") + key + "' must be finite");
  return v;
}

// Only an absent key gives the fallback; a key present with null or a string is an error. The
// fallback itself is not checked.
double numberOr(const json& o, const std::string& where, const char* key, double fallback) {
  auto it = o.find(key);
  return it == o.end() ? fallback : number(*it, where, key);
}

double positiveOr(const json& o, const std::string& where, const char* key, double fallback) {
  double v = numberOr(o, where, key, fallback);
  if (!(v > 0)) fail(where, std::string("'") + key + "' must be greater than 0");
  return v;
}

std::vector<double> numbers(const json& o, const std::string& where, const char* key, size_t count) {
  const json& j = o.at(key);
  std::string expected = std::string("'") + key + "' must be an array of " + std::to_string(count) + " numbers";
  if (!j.is_array() || j.size() != count) fail(where, expected);
  std::vector<double> out;
  for (const json& v : j) {
    // Tested here first so that a wrong element is reported with the expected array form, not as
    // if the key itself should hold a number.
    if (!v.is_number()) fail(where, expected);
    out.push_back(number(v, where, key));
  }
  return out;
}

Vec3 vec3Or(const json& o, const std::string& where, const char* key, Vec3 fallback) {
  if (!o.contains(key)) return fallback;
  std::vector<double> v = numbers(o, where, key, 3);
  return {v[0], v[1], v[2]};
}

Vec3 colorOr(const json& o, const std::string& where, Vec3 fallback) {
  Vec3 c = vec3Or(o, where, "color", fallback);
  for (int i = 0; i < 3; ++i)
    if (c[i] < 0 || c[i] > 1) fail(where, "'color' components must lie in [0, 1]");
  return c;
}

std::string text(const json& o, const std::string& where, const char* key) {
  auto it = o.find(key);
  if (it == o.end()) fail(where, std::string("missing '") + key + "'");
  if (!it->is_string()) fail(where, std::string("'") + key + "' must be a string");
  return it->get<std::string>();
}

void checkKeys(const json& o, const std::string& where, const std::set<std::string>& allowed) {
  for (auto it = o.begin(); it != o.end(); ++it)
    if (allowed.count(it.key()) == 0) fail(where, "unknown key '" + it.key() + "'");
}

ObjectType typeFromName(const std::string& name, const std::string& where) {
  if (name == "shape") return kShape;
  if (name == "joint") return kJoint;
  if (name == "camera") return kCamera;
  if (name == "dummy") return kDummy;
  if (name == "proximitySensor") return kProximitySensor;
  if (name == "visionSensor") return kVisionSensor;
  if (name == "forceSensor") return kForceSensor;
  fail(where, "unknown type '" + name + "'");
}

// Packs each kind's dimensions into the one size vector: a cylinder with radius 0.2 and no height
// becomes (0.2, 0, 0.1). Slots a kind has no use for are 0.
void readShape(const json& o, const std::string& where, ShapeData& shape) {
  std::string kind = text(o, where, "shape");
  if (kind == "box") {
    shape.kind = ShapeKind::Box;
    std::vector<double> s = numbers(o, where, "size", 3);
    for (double v : s)
      if (!(v > 0)) fail(where, "box 'size' must be positive");
    shape.size = Vec3(s[0], s[1], s[2]);
  } else if (kind == "plane") {
    shape.kind = ShapeKind::Plane;
    // The default size of a shape is 0.1 on each axis, so it must be zeroed for a plane without
    // 'size' to be unbounded. The two extents are independent: [2, 0] bounds x only.
    shape.size = Vec3(0, 0, 0);
    if (o.contains("size")) {
      std::vector<double> s = numbers(o, where, "size", 2);
      if (s[0] < 0 || s[1] < 0) fail(where, "plane 'size' must not be negative");
      shape.size = Vec3(s[0], s[1], 0);
    }
  } else if (kind == "sphere") {
    shape.kind = ShapeKind::Sphere;
    shape.size = Vec3(positiveOr(o, where, "radius", 0.05), 0, 0);
  } else if (kind == "cylinder") {
    shape.kind = ShapeKind::Cylinder;
    shape.size = Vec3(positiveOr(o, where, "radius", 0.05), 0, positiveOr(o, where, "height", 0.1));
  } else {
    fail(where, "unknown shape '" + kind + "'");
  }
  shape.color = colorOr(o, where, shape.color);
}

void readJoint(const json& o, const std::string& where, JointData& joint) {
  std::string kind = o.contains("joint") ? text(o, where, "joint") : "revolute";
  if (kind == "revolute")
    joint.kind = JointKind::Revolute;
  else if (kind == "prismatic") {
    joint.kind = JointKind::Prismatic;
    // Set before 'maxVelocity' is read below, where the current value serves as the default;
    // otherwise a prismatic joint would inherit the revolute 3.14.
    joint.maxVelocity = 1.0;
  } else
    fail(where, "unknown joint '" + kind + "'");
  std::string mode = o.contains("mode") ? text(o, where, "mode") : "position";
  if (mode == "position")
    joint.mode = JointMode::Position;
  else if (mode == "velocity")
    joint.mode = JointMode::Velocity;
  else
    fail(where, "unknown joint mode '" + mode + "'");
  joint.position = numberOr(o, where, "jointPosition", 0);
  // Defaults to the start position, so a joint given only 'jointPosition' starts out already at
  // its target. This needs position to be read first.
  joint.targetPosition = numberOr(o, where, "targetPosition", joint.position);
  joint.targetVelocity = numberOr(o, where, "targetVelocity", 0);
  joint.maxForce = numberOr(o, where, "maxForce", joint.maxForce);
  if (joint.maxForce < 0) fail(where, "'maxForce' must not be negative");
  joint.maxVelocity = positiveOr(o, where, "maxVelocity", joint.maxVelocity);
  joint.inertia = positiveOr(o, where, "inertia", joint.inertia);
  joint.damping = numberOr(o, where, "damping", 0);
  if (joint.damping < 0) fail(where, "'damping' must not be negative");
  if (o.contains("limits")) {
    std::vector<double> l = numbers(o, where, "limits", 2);
    if (l[0] > l[1]) fail(where, "'limits' must be [lower, upper] with lower <= upper");
    joint.limited = true;
    joint.lower = l[0];
    joint.upper = l[1];
    // Both bounds are themselves allowed positions. With limits [0, 1] and no 'jointPosition' the
    // start is 0 and passes; with [1, 2] the same omission fails. The target is not compared with
    // the limits here.
    if (joint.position < l[0] || joint.position > l[1]) fail(where, "'jointPosition' lies outside 'limits'");
  }
}

void readVision(const json& o, const std::string& where, VisionData& vision) {
  if (o.contains("resolution")) {
    std::vector<double> r = numbers(o, where, "resolution", 2);
    // JSON numbers are read as double, so wholeness and range are tested before the casts to int:
    // 64.0 is taken, 64.5 and 0 are refused.
    if (r[0] < 1 || r[1] < 1 || r[0] > 4096 || r[1] > 4096 || r[0] != std::floor(r[0]) || r[1] != std::floor(r[1]))
      fail(where, "'resolution' must be two whole numbers from 1 to 4096");
    vision.width = static_cast<int>(r[0]);
    vision.height = static_cast<int>(r[1]);
  }
  vision.viewAngle = positiveOr(o, where, "viewAngle", vision.viewAngle);
  if (vision.viewAngle >= 3.1) fail(where, "'viewAngle' must be below pi");
  vision.nearPlane = positiveOr(o, where, "near", vision.nearPlane);
  vision.farPlane = positiveOr(o, where, "far", vision.farPlane);
  // Compared after defaults are filled in, so "near": 20 on its own fails against the default far
  // plane of 10.
  if (vision.farPlane <= vision.nearPlane) fail(where, "'far' must be greater than 'near'");
}

// Called for every object type, since a model is an extra on top of the type. Without 'model' the
// kind stays None, but stray scan keys are still refused instead of being silently ignored.
void readModel(const json& o, const std::string& where, ModelData& model) {
  if (!o.contains("model")) {
    if (o.contains("scanPoints") || o.contains("scanAngle")) fail(where, "'scanPoints'/'scanAngle' need \"model\": \"rangeScanner\"");
    return;
  }
  std::string kind = text(o, where, "model");
  if (kind == "accelerometer")
    model.kind = ModelKind::Accelerometer;
  else if (kind == "gyro")
    model.kind = ModelKind::Gyro;
  else if (kind == "rangeScanner") {
    model.kind = ModelKind::RangeScanner;
    double points = numberOr(o, where, "scanPoints", 61);
    if (points < 1 || points > 100000 || points != std::floor(points))
      fail(where, "'scanPoints' must be a whole number from 1 to 100000");
    model.points = static_cast<int>(points);
    model.angle = numberOr(o, where, "scanAngle", 3.1415926535897931);
    if (model.angle < 0 || model.angle > 2 * 3.1415926535897931) fail(where, "'scanAngle' must lie in [0, 2 pi]");
  } else
    fail(where, "unknown model '" + kind + "'");
  if (model.kind != ModelKind::RangeScanner && (o.contains("scanPoints") || o.contains("scanAngle")))
    fail(where, "'scanPoints'/'scanAngle' need \"model\": \"rangeScanner\"");
}

// Deeper trees are refused rather than risking the stack in the recursive walks.
const int kMaxDepth = 256;

// Adds the object before recursing, because children need its handle as parent. Handles therefore
// follow depth-first file order: A with child B, then C at top level, get 0, 1 and 2.
void readObject(const json& o, const std::string& where, int parent, int depth, Scene& scene) {
  if (!o.is_object()) fail(where, "an object must be a JSON object");
  // Top-level objects have depth 0, so depth 255 is the last accepted, giving 256 levels.
  if (depth >= kMaxDepth) fail(where, "the object tree is deeper than " + std::to_string(kMaxDepth) + " levels");
  SceneObject obj;
  obj.name = text(o, where, "name");
  std::string here = where + " (" + obj.name + ")";
  obj.type = typeFromName(text(o, here, "type"), here);
  std::set<std::string> keys = {"name", "type", "position", "orientation", "children", "model", "scanPoints", "scanAngle"};
  switch (obj.type) {
    case kShape:
      keys.insert({"shape", "size", "radius", "height", "color"});
      readShape(o, here, obj.shape);
      break;
    case kJoint:
      keys.insert({"joint", "mode", "jointPosition", "targetPosition", "targetVelocity", "maxForce", "maxVelocity", "limits",
                   "inertia", "damping"});
      readJoint(o, here, obj.joint);
      break;
    case kVisionSensor:
      keys.insert({"resolution", "viewAngle", "near", "far"});
      readVision(o, here, obj.vision);
      break;
    case kProximitySensor:
      keys.insert("range");
      obj.proximity.range = positiveOr(o, here, "range", obj.proximity.range);
      break;
    default:
      break;
  }
  checkKeys(o, here, keys);
  readModel(o, here, obj.model);
  obj.local.pos = vec3Or(o, here, "position", Vec3());
  obj.local.rot = rotationFromEuler(vec3Or(o, here, "orientation", Vec3()));
  // obj is moved into the scene on the next line, so the name needed for later messages is copied
  // out first.
  std::string name = obj.name;
  int handle = scene.add(std::move(obj), parent);
  if (handle < 0) fail(here, "the name '" + name + "' is used twice");
  auto children = o.find("children");
  if (children == o.end()) return;
  if (!children->is_array()) fail(here, "'children' must be an array");
  for (size_t i = 0; i < children->size(); ++i)
    readObject((*children)[i], "children[" + std::to_string(i) + "] of " + name, handle, depth + 1, scene);
}

}  // namespace

bool parseScene(const std::string& textIn, Scene& scene, std::string& error) {
  try {
    json root = json::parse(textIn);
    if (!root.is_object()) fail("scene", "the top level must be a JSON object");
    checkKeys(root, "scene", {"background", "objects"});
    // Filled in place of the caller's scene, since a throw halfway through would otherwise leave a
    // partial tree there.
    Scene built;
    if (root.contains("background")) {
      std::vector<double> b = numbers(root, "scene", "background", 3);
      for (double v : b)
        if (v < 0 || v > 1) fail("scene", "'background' components must lie in [0, 1]");
      built.background = Vec3(b[0], b[1], b[2]);
    }
    auto objects = root.find("objects");
    if (objects == root.end()) fail("scene", "missing 'objects'");
    if (!objects->is_array()) fail("scene", "'objects' must be an array");
    for (size_t i = 0; i < objects->size(); ++i)
      readObject((*objects)[i], "objects[" + std::to_string(i) + "]", -1, 0, built);
    scene = std::move(built);
    return true;
  } catch (const json::exception& e) {
    // What follows the library's "[json.exception.<kind>.<id>] " says it,
    // with the line and column of a syntax error.
    const std::string what = e.what();
    // rfind with position 0 matches only at the very start of the text. With the prefix there, the
    // message begins just past the two characters of "] "; otherwise the whole text is kept.
    const std::string::size_type tag = what.rfind("[json.exception.", 0) == 0 ? what.find("] ") : std::string::npos;
    error = "invalid JSON: " + (tag == std::string::npos ? what : what.substr(tag + 2));
  } catch (const std::exception& e) {
    error = e.what();
  }
  return false;
}

bool loadSceneFile(const std::string& path, Scene& scene, std::string& error) {
  struct stat status;
  // stat runs before opening so that a missing path gets its own message; it follows symbolic
  // links, so a link to a regular file is accepted below.
  if (::stat(path.c_str(), &status) != 0) {
    error = "cannot read '" + path + "': " + (errno == ENOENT ? "no such file" : std::strerror(errno));
    return false;
  }
  // Directories must be caught here: on Linux an ifstream can open one and only the read fails.
  if (!S_ISREG(status.st_mode)) {
    error = "cannot read '" + path + "': not a file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read '" + path + "': " + std::strerror(errno);
    return false;
  }
  std::ostringstream content;
  // An empty file sets failbit on content rather than on in, so it goes on as empty text and
  // parseScene refuses it.
  content << in.rdbuf();
  if (in.bad()) {
    error = "cannot read '" + path + "'";
    return false;
  }
  if (!parseScene(content.str(), scene, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

}  // namespace qhost
