// AccelerometerRTC and GyroRTC: one tube message per execution, read byte-wise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "tests/components/ComponentHarness.h"
#include "tests/support/FakeHost.h"

namespace {

std::vector<double> xyz(const RTC::TimedAcceleration3D& s) { return {s.data.ax, s.data.ay, s.data.az}; }
std::vector<double> xyz(const RTC::TimedAngularVelocity3D& s) { return {s.data.avx, s.data.avy, s.data.avz}; }

// Builds a message of exactly `size` bytes. With three floats and size 13, 12 bytes are copied and
// one 0x7f byte remains as filler; with four floats and size 11, the third float is cut short.
std::string message(const std::vector<float>& values, std::size_t size) {
  std::string bytes(size, '\x7f');
  std::memcpy(&bytes[0], values.data(), std::min(size, values.size() * sizeof(float)));
  return bytes;
}

// This struct and the next hold what differs between the two sensors, so each test below is
// written once and runs for both.
struct Accelerometer {
  typedef RTC::TimedAcceleration3D Data;
  static const char* type() { return "AccelerometerRTC"; }
  static const char* port() { return "accel"; }
  static const char* sizeError() { return "[AccelerometerRTC] Invalid data size ("; }
};

struct Gyro {
  typedef RTC::TimedAngularVelocity3D Data;
  static const char* type() { return "GyroRTC"; }
  static const char* port() { return "gyro"; }
  static const char* sizeError() { return "[GyroRTC] Invalid data size ("; }
};

// Members are built in the order fakeHost, component, probe, so the host functions are in place
// before the component is made and the port exists before the probe connects to it.
template <class Kind>
class InertialComponent : public ::testing::Test {
 protected:
  InertialComponent()
      : component(std::string(Kind::type()) +
                  "?exec_cxt.periodic.type=SynchExtTriggerEC&conf.default.objectName=sensor"
                  "&conf.__innerparam.objectName=sensor&conf.__innerparam.objectHandle=3"
                  "&conf.__innerparam.tubeHandle=5&conf.__innerparam.bufSize=4096&"),
        probe("inertialProbe", component.port(Kind::port())) {
    host().simulationTime = 0.5f;
    component.activate();
    // This tick carries out the activation, so the first tick() in a test is already an execution.
    component.tick();
  }

  fakehost::State& host() { return fakeHost.host(); }
  // Key 5 is the tubeHandle in the creation argument. The objectHandle is 3, so a component that
  // mixed up the two would miss these messages.
  std::deque<std::string>& tube() { return host().tubeMessages[5]; }

  fakehost::Scope fakeHost;
  ctest::Driven component;
  ctest::Probe<typename Kind::Data> probe;
};

typedef ::testing::Types<Accelerometer, Gyro> Kinds;
TYPED_TEST_SUITE(InertialComponent, Kinds);

TYPED_TEST(InertialComponent, PublishesTheThreeFloatsWidened) {
  ASSERT_TRUE(this->probe.connected());
  this->tube().push_back(message({1.5f, -2.25f, 9.80665f}, 12));
  ctest::CapturedOutput output;
  this->component.tick();
  const auto samples = this->probe.take();
  ASSERT_EQ(1u, samples.size());
  // 9.80665f is not exactly 9.80665; this is the float's own value widened to double, so the
  // comparison can be exact.
  EXPECT_EQ((std::vector<double>{1.5, -2.25, 9.806650161743164}), xyz(samples[0]));
  EXPECT_EQ(0u, samples[0].tm.sec);
  EXPECT_EQ(500000000u, samples[0].tm.nsec);
  EXPECT_EQ("", output.text());
  // The buffer lent by the host has to go back once it is read: nothing is outstanding, and the
  // count shows one release for one message.
  EXPECT_TRUE(this->host().outstanding.empty());
  EXPECT_EQ(1, this->host().released);
}

TYPED_TEST(InertialComponent, MessagesOfThirteenToFifteenBytesCountAsThreeFloats) {
  for (std::size_t size = 13; size <= 15; ++size) {
    // The third value changes with the size, so a sample left from the previous round could not
    // pass for the new one.
    this->tube().push_back(message({0.25f, 0.5f, float(size)}, size));
    this->component.tick();
    const auto samples = this->probe.take();
    ASSERT_EQ(1u, samples.size()) << size;
    EXPECT_EQ((std::vector<double>{0.25, 0.5, double(size)}), xyz(samples[0]));
  }
  EXPECT_TRUE(this->host().outstanding.empty());
  EXPECT_EQ(3, this->host().released);
}

TYPED_TEST(InertialComponent, OtherSizesAreRejectedWithTheirLineAndReleased) {
  struct Case {
    std::size_t size;
    const char* count;
  };
  // The count printed is the size divided by 4 without the remainder, so 11 bytes report 2. An
  // empty message is still a message: it is reported as 0 and its buffer released.
  const Case cases[] = {{16, "4"}, {8, "2"}, {0, "0"}, {11, "2"}};
  for (const Case& c : cases) {
    this->tube().push_back(message({1, 2, 3, 4}, c.size));
    ctest::CapturedOutput output;
    this->component.tick();
    EXPECT_EQ(std::string(TypeParam::sizeError()) + c.count + "!=3)\n", output.text());
    EXPECT_TRUE(this->probe.take().empty()) << c.size;
  }
  // A bad message costs one sample and no more; the component stays active for the next.
  EXPECT_EQ(RTC::ACTIVE_STATE, this->component.state());
  EXPECT_TRUE(this->host().outstanding.empty());
  EXPECT_EQ(4, this->host().released);
}

TYPED_TEST(InertialComponent, NoMessageWaitingIsSilent) {
  ctest::CapturedOutput output;
  this->component.tick();
  EXPECT_EQ("", output.text());
  EXPECT_TRUE(this->probe.take().empty());
  // With no message there is no buffer to hand back, unlike the zero-length message above.
  EXPECT_EQ(0, this->host().released);
  EXPECT_EQ(RTC::ACTIVE_STATE, this->component.state());
}

TYPED_TEST(InertialComponent, OneMessagePerExecution) {
  this->tube().push_back(message({1, 1, 1}, 12));
  this->tube().push_back(message({2, 2, 2}, 12));
  this->component.tick();
  auto samples = this->probe.take();
  ASSERT_EQ(1u, samples.size());
  EXPECT_EQ(1.0, xyz(samples[0])[0]);
  // The second message stays queued for the next execution, so a backlog drains at one message per
  // tick.
  EXPECT_EQ(1u, this->tube().size());
  this->component.tick();
  samples = this->probe.take();
  ASSERT_EQ(1u, samples.size());
  EXPECT_EQ(2.0, xyz(samples[0])[0]);
  // Only the tube with the handle handed over is read.
  for (const auto& call : this->host().calls) {
    if (call.function == "simTubeRead") {
      EXPECT_EQ(5, call.handle);
    }
  }
}

TYPED_TEST(InertialComponent, ActivationNeitherReadsNorEmptiesTheTube) {
  // The fixture has already activated the component, so it is first taken out of that state to
  // make a fresh activation possible.
  this->component.deactivate();
  this->tube().push_back(message({7, 8, 9}, 12));
  // Forgets the calls made so far, so that the check below sees those of the new activation alone.
  this->host().calls.clear();
  this->component.activate();
  this->component.tick();
  EXPECT_TRUE(this->host().calls.empty());
  // The first execution after activation; the message queued beforehand is still waiting and is
  // published now.
  this->component.tick();
  const auto samples = this->probe.take();
  ASSERT_EQ(1u, samples.size());
  EXPECT_EQ(7.0, xyz(samples[0])[0]);
}

}  // namespace
