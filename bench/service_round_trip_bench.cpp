// A service call answered through the task queue (getSynchronizingRTCs: one
// task, executed at the host's next message), from the client's call to its
// answer, against quillon-host
//   - idle: stopped, passing every ~2 ms between commands;
//   - realtime: --realtime, the arm's six components running, a step every
//     0.05 s and passes every ~2 ms between.
// The answer should come at the first pass after the request: on average
// half a pass interval plus one ORB round trip. Counters: orb_us, a call the
// servant answers without the queue (made just before), wait_us the time the
// task call took beyond it, p50_ms, p90_ms, p99_ms and max_ms of the task calls.
#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/AnchoredTiming.h"
#include "bench/SimulatorSession.h"

namespace {

struct Hosts {
  Hosts() : process("service_round_trip_bench") {}
  qbench::BenchManager process;
  std::unique_ptr<qbench::SimulatorSession> idle;
  std::unique_ptr<qbench::SimulatorSession> realtime;
};

Hosts* hosts = nullptr;

Hosts& theHosts() {
  if (hosts == nullptr) hosts = new Hosts();
  return *hosts;
}

qbench::SimulatorSession& idleHost() {
  Hosts& h = theHosts();
  if (!h.idle) h.idle.reset(new qbench::SimulatorSession(h.process.orb(), {}));
  return *h.idle;
}

qbench::SimulatorSession& realtimeHost() {
  Hosts& h = theHosts();
  if (!h.realtime) {
    h.realtime.reset(new qbench::SimulatorSession(h.process.orb(), {"--realtime"}));
    if (h.realtime->spawnArmComponents()) {
      // Runs for a long while; the session's end interrupts it.
      h.realtime->send("wait 1000000");
      qlv::Simulator_ptr simulator = h.realtime->simulator();
      if (simulator->start() != qlv::RETVAL_OK) h.realtime.reset();
    } else {
      h.realtime.reset();
    }
  }
  return *h.realtime;
}

void roundTrips(benchmark::State& state, qbench::SimulatorSession& host) {
  qlv::Simulator_ptr simulator = host.simulator();
  if (CORBA::is_nil(simulator)) {
    state.SkipWithError("no simulator service");
    return;
  }
  std::vector<double> answers;
  bool failed = false;
  // Requests made back to back would meet the host at the same point of its
  // pass interval each time (just after the pass that answered the one
  // before); a pause of random length between them, not timed, spreads them
  // over the interval as independent clients would.
  std::mt19937 random(5);
  std::uniform_int_distribution<int> pauseMicroseconds(0, 10000);
  // The anchor, getSimulationTime, is answered by the servant at once: one
  // ORB round trip without the queue.
  double taskSeconds = 0.0;
  double orbSeconds = 0.0;
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::microseconds(pauseMicroseconds(random)));
    const auto start = std::chrono::steady_clock::now();
    CORBA::Float time = 0.0f;
    simulator->getSimulationTime(time);
    const auto middle = std::chrono::steady_clock::now();
    qlv::StringSeq_var names;
    failed = failed || simulator->getSynchronizingRTCs(names.out()) != qlv::RETVAL_OK;
    const double seconds = qbench::secondsBetween(middle, std::chrono::steady_clock::now());
    state.SetIterationTime(seconds);
    taskSeconds += seconds;
    orbSeconds += qbench::secondsBetween(start, middle);
    answers.push_back(seconds);
  }
  state.counters["orb_us"] = benchmark::Counter(orbSeconds * 1e6, benchmark::Counter::kAvgIterations);
  state.counters["wait_us"] =
      benchmark::Counter((taskSeconds - orbSeconds) * 1e6, benchmark::Counter::kAvgIterations);
  if (failed) state.SkipWithError("a request failed");
  if (answers.empty()) return;
  std::sort(answers.begin(), answers.end());
  auto quantile = [&answers](double q) { return answers[static_cast<size_t>(q * (answers.size() - 1))] * 1e3; };
  state.counters["p50_ms"] = quantile(0.5);
  state.counters["p90_ms"] = quantile(0.9);
  state.counters["p99_ms"] = quantile(0.99);
  state.counters["max_ms"] = answers.back() * 1e3;
}

void ServiceRoundTripIdle(benchmark::State& state) { roundTrips(state, idleHost()); }

void ServiceRoundTripRealtime(benchmark::State& state) {
  Hosts& h = theHosts();
  realtimeHost();
  if (!h.realtime) {
    state.SkipWithError("the realtime host did not start its run");
    return;
  }
  roundTrips(state, *h.realtime);
}

BENCHMARK(ServiceRoundTripIdle)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(ServiceRoundTripRealtime)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  delete hosts;
  benchmark::Shutdown();
  return 0;
}
