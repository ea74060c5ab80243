/*
 * Keeps the one host state of the process and runs the simulation cycle on it. Loading a scene
 * also stores a copy, which the end of a run puts back. Steps move the joints first and the sensor
 * models after them. Rendered images are cached per sensor and compared with a scene stamp, so
 * code here that changes the scene must also raise the stamp.
 */
#include "host/Host.h"

#include <cmath>
#include <memory>
#include <sstream>

#include "host/Joints.h"
#include "host/Render.h"
#include "host/SceneFile.h"

namespace qhost {

namespace {
std::unique_ptr<HostState> instance;

// Prints a parent before its children; an object at depth 2 is indented by four blanks.
void writeTree(const Scene& scene, int handle, int depth, std::ostringstream& out) {
  const SceneObject* o = scene.find(handle);
  out << std::string(static_cast<size_t>(depth) * 2, ' ') << o->handle << ' ' << o->type << ' ' << o->name << ' '
      << o->parent << '\n';
  for (int c : o->children) writeTree(scene, c, depth + 1, out);
}
}  // namespace

// Created on first use. A reference kept across resetHost() dangles, because that call destroys
// the old state.
HostState& host() {
  if (!instance) instance.reset(new HostState);
  return *instance;
}

void installScene(HostState& h, Scene scene) {
  // The models must let go of their tubes while the scene they were attached to still exists.
  h.models.detach(h.tubes);
  h.scene = std::move(scene);
  h.sceneAtStart = h.scene;
  h.images.clear();
  ++h.sceneStamp;
  h.models.attach(h.scene, h.tubes);
}

const RenderedImage& currentImage(HostState& h, int sensor) {
  RenderedImage& image = h.images[sensor];
  // A new cache entry has stamp -1, which no scene stamp equals, so its first request renders.
  if (image.stamp != h.sceneStamp) {
    image.detected = renderVisionSensor(h.scene, sensor, image.rgb, image.depth);
    image.stamp = h.sceneStamp;
  }
  return image;
}

// Multiplying the step count avoids the rounding drift of a running sum: 3 steps of 0.05 give
// 0.15.
float simulationTime(const HostState& h) { return static_cast<float>(static_cast<double>(h.steps) * h.timeStep); }

SimulationState simulationState() { return host().state; }

bool takeRunStart() {
  HostState& h = host();
  bool due = h.runStartDue;
  h.runStartDue = false;
  return due;
}

bool stopRequested() { return host().stopDue; }

void endRun() {
  HostState& h = host();
  h.state = SimulationState::Stopped;
  h.stopDue = false;
  h.runStartDue = false;
  h.firstStepDue = false;
  h.steps = 0;
  h.scene = h.sceneAtStart;
  h.images.clear();
  // The stamp goes up even though an older scene returns, so it never repeats a value.
  ++h.sceneStamp;
}

bool stepPossible() {
  const HostState& h = host();
  return h.state == SimulationState::Running && !h.stopDue;
}

bool stepSimulation() {
  HostState& h = host();
  if (!stepPossible()) return false;
  // Runs once per run, before any joint has moved.
  if (h.firstStepDue) {
    h.models.resetMotion(h.scene);
    h.firstStepDue = false;
  }
  for (SceneObject& o : h.scene.objects())
    if (o.type == kJoint) stepJoint(o.joint, h.timeStep);
  ++h.steps;
  ++h.sceneStamp;
  h.models.step(h.scene, h.tubes, h.timeStep);
  return true;
}

long long stepCount() { return host().steps; }

bool loadScene(const std::string& path, std::string& error) {
  HostState& h = host();
  if (h.state != SimulationState::Stopped) {
    error = "cannot load a scene while a simulation runs";
    return false;
  }
  // Parsed into a local scene, so a failed load leaves the current one untouched.
  Scene scene;
  if (!loadSceneFile(path, scene, error)) return false;
  installScene(h, std::move(scene));
  return true;
}

bool setTimeStep(double seconds, std::string& error) {
  HostState& h = host();
  if (h.state != SimulationState::Stopped) {
    error = "the time step can only change while the simulation is stopped";
    return false;
  }
  // The negated comparison refuses zero and negative values; steps above 3600 are refused too.
  if (!std::isfinite(seconds) || !(seconds > 0) || seconds > 3600) {
    error = "the time step must be a number of seconds greater than 0";
    return false;
  }
  h.timeStep = seconds;
  return true;
}

void setProgramVersion(int version) { host().version = version; }

int menuItemByLabel(const std::string& label, std::string& error) {
  const MenuItem* item = host().menu.findByLabel(label);
  if (item == nullptr) {
    error = "no menu item labelled '" + label + "'";
    return -1;
  }
  // Bit 0 of the state marks an enabled item.
  if ((item->state & 1) == 0) {
    error = "the menu item '" + label + "' is disabled";
    return -1;
  }
  return item->handle;
}

int answerDialog(const std::string& input) { return host().dialogs.closeNewest(true, input); }

int cancelDialog() { return host().dialogs.closeNewest(false, std::string()); }

std::size_t outstandingBuffers() { return host().buffers.outstanding(); }

std::string sceneTree() {
  const Scene& scene = host().scene;
  std::ostringstream out;
  for (int root : scene.roots()) writeTree(scene, root, 0, out);
  return out.str();
}

// Also forgets the named threads and the program version set earlier.
void resetHost() { instance.reset(new HostState); }

std::size_t openTubeEnds() { return host().tubes.openEnds(); }

const char* profileName() { return kProfileName; }

void setUiThread() { host().uiThread = std::this_thread::get_id(); }

void setSimulationThread() { host().simulationThread = std::this_thread::get_id(); }

}  // namespace qhost
