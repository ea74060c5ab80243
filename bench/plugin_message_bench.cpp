// The plug-in's message entry, v_repMessage, with 0, 10, 100 and 1000
// registered components, active, whose period is due at every step or never:
// each iteration sends a batch of messages 6 (the frame and the task executor
// alone, the anchor) and then one of 298 (the same plus the holder's step).
// Counters: message_ns and step_ns per message, ns_per_entry what one entry
// adds to a step. The host functions a message
// calls answer at once, so that the figures are the plug-in's own.
#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>

#include <rtm/DataFlowComponentBase.h>
#include <rtm/Manager.h>

#include <benchmark/benchmark.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "base/HostApi.h"
#include "bench/AnchoredTiming.h"
#include "plugin/Plugin.h"
#include "runtime/ManagerGuard.h"
#include "runtime/RTCHolder.h"
#include "tests/support/FakeHost.h"
#include "tests/support/TestSupport.h"

namespace {

// A component whose callbacks do nothing: what is left is the tick itself.
class IdleRTC : public RTC::DataFlowComponentBase {
 public:
  explicit IdleRTC(RTC::Manager* manager) : RTC::DataFlowComponentBase(manager) {}
  RTC::ReturnCode_t onExecute(RTC::UniqueId) override { return RTC::RTC_OK; }
};

RTC::RtcBase* createIdle(RTC::Manager* manager) { return new IdleRTC(manager); }
void deleteIdle(RTC::RtcBase* rtc) { delete rtc; }

const char* idleSpec[] = {"implementation_id", "IdleRTC", "type_name", "IdleRTC", "description", "idle",
                                "version", "1.0", "vendor", "bench", "category", "bench", "activity_type",
                                "PERIODIC", "kind", "DataFlowComponent", "max_instance", "0", "language", "C++",
                                "lang_type", "compile", ""};

int getIntegerParameter(int, int* value) {
  *value = 0;
  return 1;
}
int setIntegerParameter(int, int) { return 1; }
float simulationTime() { return 1.0f; }
float timeStep() { return 0.05f; }

void message(int number) {
  int aux[4] = {0, 0, 0, 0};
  v_repMessage(number, aux, nullptr, nullptr);
}

class Process {
 public:
  Process() {
    std::string conf = qtest::writeRtcConf(dir_, "");
    setenv("RTC_MANAGER_CONFIG", conf.c_str(), 1);
    manager_ = quillon::ManagerGuard::init({"plugin_message_bench"});
    manager_->activateManager();
    guard_.serve(*manager_);
    coil::Properties profile(idleSpec);
    manager_->registerFactory(profile, createIdle, deleteIdle);
    simGetIntegerParameter = getIntegerParameter;
    simSetIntegerParameter = setIntegerParameter;
    simGetSimulationTime = simulationTime;
    simGetSimulationTimeStep = timeStep;
  }
  ~Process() {
    quiet([] {
      message(286);
      rtcHolder().clear();
    });
    guard_.shutdown();
  }

  // Components of the given rate, created once and kept for later entries.
  std::vector<RTC::RTObject_impl*>& components(bool due) {
    std::vector<RTC::RTObject_impl*>& made = due ? due_ : notDue_;
    while (made.size() < 1000) {
      // Due at every step of 0.05 s, or after 10^9 s: never, as the elapsed
      // time of a float stops growing long before.
      std::string argument = std::string("IdleRTC?exec_cxt.periodic.type=SynchExtTriggerEC&exec_cxt.periodic.rate=") +
                             (due ? "1000" : "0.000000001");
      made.push_back(manager_->createComponent(argument.c_str()));
    }
    return made;
  }

  // Holds the first count components, started (message 285); the set held
  // before, if another, is stopped (286) and dropped first. Stopping many
  // components takes a while, so repeated runs of an entry keep its set.
  void hold(bool due, int count) {
    if (heldDue_ == due && heldCount_ == count) return;
    std::vector<RTC::RTObject_impl*>& made = components(due);
    quiet([&] {
      message(286);
      rtcHolder().clear();
      for (int i = 0; i < count; ++i) rtcHolder().add(made[i]->getObjRef(), made[i]->getInstanceName(), nullptr);
      message(285);
    });
    heldDue_ = due;
    heldCount_ = count;
  }

  // Runs f with the plug-in's lines thrown away.
  template <typename F>
  static void quiet(F f) {
    std::ostringstream sink;
    std::streambuf* saved = std::cout.rdbuf(sink.rdbuf());
    f();
    std::cout.rdbuf(saved);
  }

 private:
  qtest::TempDir dir_;
  RTC::Manager* manager_ = nullptr;
  quillon::ManagerGuard guard_;
  fakehost::Scope host_;
  std::vector<RTC::RTObject_impl*> due_;
  std::vector<RTC::RTObject_impl*> notDue_;
  bool heldDue_ = false;
  int heldCount_ = -1;
};

Process& process() {
  static Process* p = new Process();
  return *p;
}

// Messages per timed batch: a clock read costs about as much as a message.
const int batch = 64;

void PluginMessage(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const bool due = state.range(1) != 0;
  process().hold(due, count);
  const double stepSeconds = qbench::timeAgainst(
      state, "message6",
      [] {
        for (int i = 0; i < batch; ++i) message(298);
      },
      [] {
        for (int i = 0; i < batch; ++i) message(6);
      });
  // The counter holds the anchor's total; it is shown per iteration.
  const double anchorSeconds = state.counters["message6_us"].value * 1e-6;
  const double messages = static_cast<double>(state.iterations()) * batch;
  state.counters["message_ns"] = anchorSeconds * 1e9 / messages;
  state.counters["step_ns"] = stepSeconds * 1e9 / messages;
  state.counters["ns_per_entry"] = count > 0 ? (stepSeconds - anchorSeconds) * 1e9 / messages / count : 0.0;
}

BENCHMARK(PluginMessage)
    ->ArgsProduct({{0, 10, 100, 1000}, {0, 1}})
    ->ArgNames({"entries", "due"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  delete &process();
  benchmark::Shutdown();
  return 0;
}
