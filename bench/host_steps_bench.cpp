// quillon-host running examples/arm.json with all six components the service
// spawns active, free-running: steps per second with no subscriber and with
// one subscriber (a flush connection to an input port of this process) per
// output port. Each iteration is one "step" command of the host.
#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/ExtendedDataTypesSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>

#include <rtm/InPort.h>
#include <rtm/Manager.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/AnchoredTiming.h"
#include "bench/PortOwner.h"
#include "bench/SimulatorSession.h"

namespace {

const int stepsPerIteration = 200;

// An input port bundled with the variable it is bound to. The port is built from name_ and value_,
// so both must stay declared before in_; they also outlive it on destruction.
template <class T>
class Subscriber : public qbench::OwnedPort {
 public:
  explicit Subscriber(const std::string& name) : name_(name), in_(name_.c_str(), value_) {}
  const std::string& name() const override { return name_; }
  RTC::InPortBase* inPort() override { return &in_; }

 private:
  std::string name_;
  T value_;
  RTC::InPort<T> in_;
};

// Picks the port type from the data type an output port reports in its profile. An unlisted type
// gives null, which setup() turns into a failure instead of leaving that port out of the
// measurement.
std::unique_ptr<qbench::OwnedPort> subscriberFor(const std::string& dataType, const std::string& name) {
  if (dataType == "IDL:RTC/TimedAcceleration3D:1.0")
    return std::unique_ptr<qbench::OwnedPort>(new Subscriber<RTC::TimedAcceleration3D>(name));
  if (dataType == "IDL:RTC/TimedAngularVelocity3D:1.0")
    return std::unique_ptr<qbench::OwnedPort>(new Subscriber<RTC::TimedAngularVelocity3D>(name));
  if (dataType == "IDL:RTC/TimedDoubleSeq:1.0")
    return std::unique_ptr<qbench::OwnedPort>(new Subscriber<RTC::TimedDoubleSeq>(name));
  if (dataType == "IDL:RTC/CameraImage:1.0")
    return std::unique_ptr<qbench::OwnedPort>(new Subscriber<RTC::CameraImage>(name));
  if (dataType == "IDL:RTC/PointCloud:1.0")
    return std::unique_ptr<qbench::OwnedPort>(new Subscriber<RTC::PointCloud>(name));
  if (dataType == "IDL:RTC/RangeData:1.0")
    return std::unique_ptr<qbench::OwnedPort>(new Subscriber<RTC::RangeData>(name));
  return nullptr;
}

// What the runs of HostSteps share. The session uses the ORB of process, so process must be
// declared first; it is then also destroyed after the session. The destructor body runs before
// either goes, so the owner exits while both still exist.
struct Setup {
  Setup() : process("host_steps_bench"), session(process.orb(), {}) {}
  ~Setup() {
    if (owner != nullptr) owner->exit();
  }
  qbench::BenchManager process;
  qbench::SimulatorSession session;
  // Entry i here is connected to entry i of subscribers, so the two lists must keep the same order
  // and length.
  std::vector<RTC::PortService_var> outputs;
  std::vector<RTC::PortService_var> subscribers;  // one per output, owned by owner
  RTC::RTObject_impl* owner = nullptr;
  // Empty while the setup is usable; otherwise the reason each run is skipped with.
  std::string failure;
};

Setup* made = nullptr;

// The host with the six components spawned and running, made once.
Setup& setup() {
  if (made != nullptr) return *made;
  // The pointer is stored before anything can fail, so a failed setup is kept with its message and
  // later runs don't start a second host.
  Setup* s = made = new Setup();
  if (!s->session.spawnArmComponents()) {
    s->failure = "the components could not be spawned: " + s->session.hostErrors();
    return *s;
  }
  std::vector<std::unique_ptr<qbench::OwnedPort>> ports;
  for (const std::string& name : qbench::SimulatorSession::armComponentNames()) {
    RTC::RTObject_var rtc = s->session.component(name);
    if (CORBA::is_nil(rtc)) {
      s->failure = name + " is not bound";
      return *s;
    }
    RTC::PortServiceList_var outPorts = rtc->get_ports();
    for (CORBA::ULong i = 0; i < outPorts->length(); ++i) {
      RTC::PortProfile_var profile = outPorts[i]->get_port_profile();
      if (qbench::stringProperty(profile->properties, "port.port_type") != "DataOutPort") continue;
      const std::string type = qbench::stringProperty(profile->properties, "dataport.data_type");
      // The number of outputs so far serves as the name's suffix, so names run in0, in1 and so on
      // across all components and don't repeat within the one owner.
      std::unique_ptr<qbench::OwnedPort> subscriber = subscriberFor(type, "in" + std::to_string(s->outputs.size()));
      if (!subscriber) {
        s->failure = "no subscriber for " + type;
        return *s;
      }
      s->outputs.push_back(RTC::PortService::_duplicate(outPorts[i]));
      ports.push_back(std::move(subscriber));
    }
  }
  // The move below empties ports, so the plain pointers are saved first; they are needed to ask
  // each port for its reference once the owner exists.
  std::vector<qbench::OwnedPort*> owned;
  for (std::unique_ptr<qbench::OwnedPort>& port : ports) owned.push_back(port.get());
  s->owner = qbench::createPortOwner(s->process.manager(), std::move(ports));
  if (s->owner == nullptr) {
    s->failure = "no component for the subscribers";
    return *s;
  }
  for (qbench::OwnedPort* port : owned) s->subscribers.push_back(RTC::PortService::_duplicate(port->reference()));
  // The first steps activate the components and size their buffers.
  if (!s->session.command("step 20")) s->failure = "the host does not step";
  return *s;
}

// The library may call this several times for one argument while it settles the iteration count.
// The host and its components persist between calls, so connections are made before the timed loop
// and removed after it.
void HostSteps(benchmark::State& state) {
  Setup& s = setup();
  if (!s.failure.empty()) {
    state.SkipWithError(s.failure.c_str());
    return;
  }
  const bool subscribed = state.range(0) != 0;
  if (subscribed) {
    for (size_t i = 0; i < s.outputs.size(); ++i) {
      RTC::ConnectorProfile profile = qbench::flushConnector(s.outputs[i], s.subscribers[i]);
      if (s.outputs[i]->connect(profile) != RTC::RTC_OK) {
        state.SkipWithError("a subscription failed");
        return;
      }
    }
  }
  const std::string step = "step " + std::to_string(stepsPerIteration);
  double seconds = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!s.session.command(step)) {
      state.SkipWithError("the host did not finish its steps");
      // After an error has been reported the loop must be left by hand.
      break;
    }
    const double taken = qbench::secondsBetween(start, std::chrono::steady_clock::now());
    // Manual timing uses just this value, the time from sending the command until the host has run
    // all its steps.
    state.SetIterationTime(taken);
    seconds += taken;
  }
  // For example, 10 iterations that take 4 s in all give 10 * 200 / 4 = 500 steps per second.
  state.counters["steps_per_s"] = seconds > 0.0 ? state.iterations() * stepsPerIteration / seconds : 0.0;
  state.counters["ports"] = subscribed ? static_cast<double>(s.outputs.size()) : 0.0;
  if (subscribed) {
    // Without this, the next call would connect the same ports again on top of these connections.
    for (RTC::PortService_var& subscriber : s.subscribers) subscriber->disconnect_all();
  }
}

BENCHMARK(HostSteps)->ArgNames({"subscribed"})->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  // Ends the session explicitly, since made is a plain pointer. It is still null if no benchmark
  // ran, and the delete then does nothing.
  delete made;
  benchmark::Shutdown();
  return 0;
}
