#pragma once
// The host's state behind the C API and the control interface.
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "host/Control.h"
#include "host/Scene.h"
#include "host/SensorModels.h"
#include "host/Tubes.h"
#include "host/Ui.h"

// The simulator this build of the library stands in for (QHOST_PROFILE: 36
// for V-REP 3.6, 44 and 46 for CoppeliaSim 4.4 and 4.6): its program version
// and its set of functions.
#ifndef QHOST_PROFILE
#define QHOST_PROFILE 36
#endif

namespace qhost {

#if QHOST_PROFILE == 46
const int kProfileVersion = 40600;
const char kProfileName[] = "coppeliasim-4.6";
#elif QHOST_PROFILE == 44
const int kProfileVersion = 40400;
const char kProfileName[] = "coppeliasim-4.4";
#else
const int kProfileVersion = 30602;
const char kProfileName[] = "vrep-3.6";
#endif

struct RenderedImage {
  long long stamp = -1;  // the scene stamp it was rendered at
  bool detected = false;
  std::vector<float> rgb;
  std::vector<float> depth;
};

struct HostState {
  Scene scene;
  Scene sceneAtStart;  // the scene as a run found it, restored when the run ends
  Tubes tubes;
  SensorModels models;
  Menu menu;
  Dialogs dialogs;
  BufferRegistry buffers;
  SimulationState state = SimulationState::Stopped;
  bool runStartDue = false;
  bool stopDue = false;
  bool firstStepDue = false;
  long long steps = 0;
  double timeStep = 0.05;
  long long sceneStamp = 0;  // changes whenever the scene may look different
  std::map<int, RenderedImage> images;
  int errorReportMode = 1;
  std::string lastError;  // kept while errors are reported, until read; empty: none
  int version = kProfileVersion;
  // The threads a host program named (none: every thread may call).
  std::thread::id uiThread;
  std::thread::id simulationThread;
};

HostState& host();

// Replaces the scene (and the models' tubes) with a new one.
void installScene(HostState& h, Scene scene);
// The sensor's image for the scene as it is now, rendered when out of date.
const RenderedImage& currentImage(HostState& h, int sensor);
// The simulation time as the API reports it.
float simulationTime(const HostState& h);

}  // namespace qhost
