#pragma once
// What the simulator-bound components share when they read the host: the
// timestamp of their samples, a vision sensor's resolution, and the check of
// a sample's size against the ORB's message limit.
//
// A component made without its inner parameters (by its type name alone)
// keeps the handle -1. It still initialises and activates normally (its
// callbacks return RTC_OK and print their lines), but it never calls the host
// with a negative handle: an execution with objectHandle/tubeHandle < 0 calls
// no host function and writes no sample, and an activation that would read
// the host (a vision sensor's resolution) reads nothing. All component types
// follow this rule.
#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>

// The component timestamp of the host's current simulation time.
RTC::Time simulationTimeStamp();

namespace quillon {

// The resolution of a vision sensor at activation: the two lines
// " -- <label> Resolution Width = " and " -- <label> Resolution Height= " with
// the host's values; on a refusal the line " -- Resolution Request Failed."
// and false.
bool readActivationResolution(int sensorHandle, const char* label, int resolution[2]);

// Whether the sensor still has the width x height pixels fixed at activation,
// so that its buffers fit the sample. The first mismatch since `reported` was
// cleared prints changedLine once.
bool resolutionUnchanged(int sensorHandle, int width, int height, bool& reported, const char* changedLine);

// Prints, at activation, that a sample of messageSize bytes exceeds the ORB's
// message limit (then it reaches no port in another process, since omniORB
// refuses the request) and the setting that raises it; nothing when it fits.
// label names the component type and the sample ("CameraRTC::Image").
void reportOversizedSample(const char* label, unsigned long long messageSize);

}  // namespace quillon
