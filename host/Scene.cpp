/*
 * Keeps the object tree in a flat vector where a handle is an index; add keeps the name map and
 * child lists in step with it. World poses are not stored: worldPose and childFrame call each
 * other up the parent chain to a top-level object, so a changed local pose or joint position shows
 * in the next query. As add accepts only a parent already present, parents precede their children
 * and these walks end.
 */
#include "host/Scene.h"

#include <cctype>
#include <climits>

namespace qhost {

int Scene::add(SceneObject object, int parent) {
  if (object.name.empty() || handleOf(object.name) >= 0) return -1;
  if (parent >= 0 && find(parent) == nullptr) return -1;
  if (parent < -1) return -1;
  int handle = static_cast<int>(objects_.size());
  object.handle = handle;
  object.parent = parent;
  object.children.clear();
  byName_.emplace(object.name, handle);
  // Growing the vector can move the objects, so a pointer from find must not be kept across an
  // add.
  objects_.push_back(std::move(object));
  if (parent >= 0)
    objects_[static_cast<size_t>(parent)].children.push_back(handle);
  else
    roots_.push_back(handle);
  return handle;
}

const SceneObject* Scene::find(int handle) const {
  if (handle < 0 || static_cast<size_t>(handle) >= objects_.size()) return nullptr;
  return &objects_[static_cast<size_t>(handle)];
}

SceneObject* Scene::find(int handle) {
  if (handle < 0 || static_cast<size_t>(handle) >= objects_.size()) return nullptr;
  return &objects_[static_cast<size_t>(handle)];
}

int Scene::handleOf(const std::string& name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? -1 : it->second;
}

Pose Scene::worldPose(int handle) const {
  const SceneObject* o = find(handle);
  if (o == nullptr) return Pose();
  if (o->parent < 0) return o->local;
  return childFrame(o->parent) * o->local;
}

Pose Scene::childFrame(int handle) const {
  const SceneObject* o = find(handle);
  if (o == nullptr) return Pose();
  Pose frame = worldPose(handle);
  if (o->type == kJoint) frame = frame * jointMotion(o->joint);
  return frame;
}

void Scene::setWorldPose(int handle, const Pose& world) {
  SceneObject* o = find(handle);
  if (o == nullptr) return;
  // Solves childFrame(parent) * local = world for local. Under a joint, that frame includes the
  // joint's current motion, which is thereby taken out as well.
  o->local = o->parent < 0 ? world : childFrame(o->parent).inverse() * world;
}

bool Scene::isInSubtree(int handle, int root) const {
  for (const SceneObject* o = find(handle); o != nullptr; o = find(o->parent))
    if (o->handle == root) return true;
  return false;
}

Pose jointMotion(const JointData& joint) {
  Pose p;
  if (joint.kind == JointKind::Revolute)
    p.rot = rotationZ(joint.position);
  else
    p.pos = Vec3(0, 0, joint.position);
  return p;
}

int nameSuffix(const std::string& name) {
  std::string::size_type hash = name.rfind('#');
  if (hash == std::string::npos || hash + 1 >= name.size()) return -1;
  long long value = 0;
  for (std::string::size_type i = hash + 1; i < name.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return -1;
    value = value * 10 + (name[i] - '0');
    // Tested after each digit, so value never exceeds INT_MAX before the next multiplication and
    // cannot overflow; "a#2147483648" gives -1.
    if (value > INT_MAX) return -1;
  }
  return static_cast<int>(value);
}

}  // namespace qhost
