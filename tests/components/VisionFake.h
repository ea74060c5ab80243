#pragma once
// Vision sensors for the fake host of ComponentHarness.h: resolution, colour
// image and depth buffer per sensor handle, every call recorded, and the
// buffers handed out tracked until released (in which order, by what kind).
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/HostApi.h"
#include "tests/components/ComponentHarness.h"

namespace vtest {

struct Sensor {
  int resolutionResult = 1;  // negative: the resolution request fails
  int width = 0;
  int height = 0;
  bool giveImage = true;
  bool giveDepth = true;
  int checkResult = 0;          // result of simCheckVisionSensor
  std::vector<float> rgb;       // width * height * 3
  std::vector<float> depth;     // width * height
};

struct VisionHost {
  std::map<int, Sensor> sensors;
  // Every vision call with its handle, and "simReleaseBuffer:<kind>" for each
  // release of a buffer handed out here.
  std::vector<std::pair<std::string, int>> calls;
  std::map<char*, std::string> outstanding;  // buffer -> kind
  std::vector<int> checkEntities;             // entity handles given to simCheckVisionSensor
  bool checkOutputsWereNull = true;           // both out pointers were null on every call
};

namespace detail {

inline VisionHost*& current() {
  static VisionHost* host = 0;
  return host;
}

inline simReleaseBuffer_t& forwardedRelease() {
  static simReleaseBuffer_t release = 0;
  return release;
}

inline char* handOut(const void* data, std::size_t bytes, const std::string& kind) {
  char* buffer = static_cast<char*>(std::malloc(bytes == 0 ? 1 : bytes));
  if (bytes != 0) std::memcpy(buffer, data, bytes);
  current()->outstanding[buffer] = kind;
  return buffer;
}

inline Sensor* find(const char* function, int handle) {
  current()->calls.push_back(std::make_pair(std::string(function), handle));
  auto found = current()->sensors.find(handle);
  return found == current()->sensors.end() ? 0 : &found->second;
}

inline int resolution(int handle, int* out) {
  Sensor* s = find("simGetVisionSensorResolution", handle);
  if (s == 0 || s->resolutionResult < 0) return -1;
  out[0] = s->width;
  out[1] = s->height;
  return s->resolutionResult;
}

inline float* image(int handle) {
  Sensor* s = find("simGetVisionSensorImage", handle);
  if (s == 0 || !s->giveImage) return 0;
  return reinterpret_cast<float*>(handOut(s->rgb.data(), s->rgb.size() * sizeof(float), "image"));
}

inline float* depth(int handle) {
  Sensor* s = find("simGetVisionSensorDepthBuffer", handle);
  if (s == 0 || !s->giveDepth) return 0;
  return reinterpret_cast<float*>(handOut(s->depth.data(), s->depth.size() * sizeof(float), "depth"));
}

inline int check(int handle, int entity, float** auxValues, int** auxValuesCount) {
  Sensor* s = find("simCheckVisionSensor", handle);
  current()->checkEntities.push_back(entity);
  if (*auxValues != 0 || *auxValuesCount != 0) current()->checkOutputsWereNull = false;
  if (s == 0 || s->checkResult < 0) return -1;
  const float values[] = {0.5f, 0.25f};
  const int counts[] = {1, 2};
  *auxValues = reinterpret_cast<float*>(handOut(values, sizeof values, "auxValues"));
  *auxValuesCount = reinterpret_cast<int*>(handOut(counts, sizeof counts, "auxValuesCount"));
  return s->checkResult;
}

inline int release(char* buffer) {
  auto found = current()->outstanding.find(buffer);
  if (found == current()->outstanding.end()) {
    return forwardedRelease() != 0 ? forwardedRelease()(buffer) : -1;
  }
  current()->calls.push_back(std::make_pair("simReleaseBuffer:" + found->second, -1));
  std::free(buffer);
  current()->outstanding.erase(found);
  return 1;
}

}  // namespace detail

// Adds the vision functions to the fake host of `scope`, whose destruction
// restores every host pointer; must not outlive it.
class VisionHostScope {
 public:
  explicit VisionHostScope(ctest::FakeHostScope&) {
    detail::current() = &host_;
    detail::forwardedRelease() = ::simReleaseBuffer;
    ::simGetVisionSensorResolution = detail::resolution;
    ::simGetVisionSensorImage = detail::image;
    ::simGetVisionSensorDepthBuffer = detail::depth;
    ::simCheckVisionSensor = detail::check;
    ::simReleaseBuffer = detail::release;
  }
  ~VisionHostScope() {
    for (auto& b : host_.outstanding) std::free(b.first);
    ::simReleaseBuffer = detail::forwardedRelease();
    detail::current() = 0;
  }
  VisionHostScope(const VisionHostScope&) = delete;
  VisionHostScope& operator=(const VisionHostScope&) = delete;
  VisionHost& host() { return host_; }

  // The names of the calls made since the last clear, in order.
  std::vector<std::string> callNames() const {
    std::vector<std::string> names;
    for (const auto& c : host_.calls) names.push_back(c.first);
    return names;
  }

 private:
  VisionHost host_;
};

}  // namespace vtest
