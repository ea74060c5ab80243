// The camera and depth executions allocate nothing of their own: the global
// operator new of this test binary counts what the executing thread allocates
// between the execution's first host call and its last release of a host
// buffer, which is all of the execution but the port's write.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "base/HostApi.h"
#include "tests/components/ComponentHarness.h"
#include "tests/support/FakeHost.h"

namespace {

thread_local bool counting = false;
thread_local int allocations = 0;

void* allocate(std::size_t size) {
  if (counting) ++allocations;
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == 0) throw std::bad_alloc();
  return block;
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace {

// A 16 x 8 sensor whose buffers live here; the fakes themselves allocate
// nothing, so every allocation counted is the component's.
const int width = 16;
const int height = 8;
float rgb[width * height * 3];
float depth[width * height];
float auxValues[2];
int auxCounts[2];
// The host call that starts the counted part of an execution, and the
// release that ends it; none while the component is made and activated.
enum class Start { nowhere, atResolution, atCheck };
Start start = Start::nowhere;
const char* lastRelease = 0;
int windows = 0;

void startCounting() {
  allocations = 0;
  counting = true;
}

int resolution(int, int* out) {
  if (start == Start::atResolution) startCounting();
  out[0] = width;
  out[1] = height;
  return 1;
}

float simulationTime() { return 1.25f; }
float* image(int) { return rgb; }
float* depthBuffer(int) { return depth; }

int check(int, int, float** values, int** counts) {
  if (start == Start::atCheck) startCounting();
  *values = auxValues;
  *counts = auxCounts;
  return 0;
}

int release(char* buffer) {
  if (counting && buffer == lastRelease) {
    counting = false;
    ++windows;
  }
  return 1;
}

class ExecutionAllocation : public ::testing::Test {
 protected:
  ExecutionAllocation() {
    for (int k = 0; k < width * height; ++k) {
      depth[k] = 0.25f;
      rgb[3 * k] = 1.0f;
      rgb[3 * k + 1] = 0.5f;
      rgb[3 * k + 2] = 0.0f;
    }
    ::simGetVisionSensorResolution = resolution;
    ::simGetVisionSensorImage = image;
    ::simGetVisionSensorDepthBuffer = depthBuffer;
    ::simCheckVisionSensor = check;
    ::simReleaseBuffer = release;
    ::simGetSimulationTime = simulationTime;
    windows = 0;
    start = Start::nowhere;
  }

  // Activates, then executes three times, calling afterFirst after the
  // first; the allocations counted in the last execution (each execution
  // starts the count afresh). The three samples are left in samples.
  template <class Sample>
  int countedAllocations(const std::string& argument, const char* portName, Start startingCall,
                         std::vector<Sample>& samples,
                         const std::function<void(ctest::Driven&)>& afterFirst = [](ctest::Driven&) {}) {
    ctest::CapturedOutput quiet;
    ctest::Driven component(argument);
    EXPECT_TRUE(component.created());
    ctest::Probe<Sample> probe("allocationProbe", component.port(portName));
    EXPECT_TRUE(probe.connected());
    component.activate();
    component.tick();
    EXPECT_EQ(RTC::ACTIVE_STATE, component.state());
    start = startingCall;
    lastRelease = reinterpret_cast<char*>(rgb);
    for (int i = 0; i < 3; ++i) {
      component.tick();
      if (i == 0) afterFirst(component);
    }
    start = Start::nowhere;
    counting = false;
    samples = probe.take();
    EXPECT_EQ(3u, samples.size());
    EXPECT_EQ(3, windows) << "the counted part of an execution was not seen";
    return allocations;
  }

  fakehost::Scope fakeHost;
};

const char* const depthArgument =
    "DepthRTC?exec_cxt.periodic.type=SynchExtTriggerEC&conf.default.objectName=kinect"
    "&conf.__innerparam.objectName=kinect&conf.__innerparam.objectHandle=8&";

TEST_F(ExecutionAllocation, CameraExecutionAllocatesNothing) {
  std::vector<RTC::CameraImage> samples;
  EXPECT_EQ(0, countedAllocations<RTC::CameraImage>(
                   "CameraRTC?exec_cxt.periodic.type=SynchExtTriggerEC&conf.default.objectName=cam"
                   "&conf.__innerparam.objectName=cam&conf.__innerparam.objectHandle=5&",
                   "image", Start::atResolution, samples));
}

TEST_F(ExecutionAllocation, DepthExecutionAllocatesNothing) {
  std::vector<RTC::PointCloud> samples;
  EXPECT_EQ(0, countedAllocations<RTC::PointCloud>(depthArgument, "pointCloud", Start::atCheck, samples));
}

// The ray angles are worked out again in place when angularResolution
// changes. The middleware updates the bound variable after an execution, so
// a change made after the first counted execution reaches the last one only.
TEST_F(ExecutionAllocation, DepthExecutionWithANewAngularResolutionAllocatesNothing) {
  std::vector<RTC::PointCloud> samples;
  EXPECT_EQ(0, countedAllocations<RTC::PointCloud>(depthArgument, "pointCloud", Start::atCheck, samples,
                                                   [](ctest::Driven& component) {
                                                     EXPECT_TRUE(component.configure("angularResolution", "0.25"));
                                                   }));
  ASSERT_EQ(3u, samples.size());
  // Pixel 0 lies at v = -4a, h = -8a.
  const double d = 0.25;
  EXPECT_EQ(d * std::cos(-4 * 0.9948) * std::cos(-8 * 0.9948), samples[1].points[0].point.x);
  EXPECT_EQ(d * std::cos(-4 * 0.25) * std::cos(-8 * 0.25), samples[2].points[0].point.x);
}

}  // namespace
