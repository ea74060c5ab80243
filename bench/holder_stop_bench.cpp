// How long a simulation stop (RTCHolder::stopAll), a killall, a kill of
// every entry one by one, and the unload (the holder's clear, then the
// manager's shutdown, which exits the components) take with active spawned
// components in tick-driven contexts at the default rate. Each deactivation
// of an active component waits for a tick that only the waiting thread could
// give: about 1002 * 10/rate s (10 s at 1000 Hz), and still 1002 usleep(0)
// wake-ups at a raised rate.
//
// usage: holder_stop_bench [entries (default 10)] [--raw]
//   --raw  also times one plain deactivate_component without the holder,
//          for comparison (about 10 s).
#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/ExtendedDataTypesSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>

#include <rtm/DataFlowComponentBase.h>
#include <rtm/Manager.h>

#include <stdlib.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/ManagerGuard.h"
#include "runtime/MiddlewareLine.h"
#include "runtime/RTCHolder.h"

namespace {

class BenchRTC : public RTC::DataFlowComponentBase {
 public:
  explicit BenchRTC(RTC::Manager* manager) : RTC::DataFlowComponentBase(manager) {}
};

RTC::RTObject_impl* createBench(RTC::Manager* manager) { return new BenchRTC(manager); }
void deleteBench(RTC::RTObject_impl* rtc) { delete rtc; }

double secondsOf(const std::chrono::steady_clock::duration& d) {
  return std::chrono::duration_cast<std::chrono::duration<double>>(d).count();
}

// Runs the action with standard output sent to /dev/null; returns seconds.
template <typename Action>
double timeQuietly(Action action) {
  std::cout.flush();
  std::streambuf* saved = std::cout.rdbuf();
  std::ofstream devnull("/dev/null");
  std::cout.rdbuf(devnull.rdbuf());
  auto start = std::chrono::steady_clock::now();
  action();
  auto end = std::chrono::steady_clock::now();
  std::cout.rdbuf(saved);
  return secondsOf(end - start);
}

// Microseconds one usleep(0) takes on this thread at its current timer slack.
double usleepZeroMicroseconds() {
  const int count = 1002;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) ::usleep(0);
  return secondsOf(std::chrono::steady_clock::now() - start) / count * 1e6;
}

// Creates the entries, starts them and ticks them once, so that all are active.
void makeActive(RTC::Manager* manager, RTCHolder& holder, int entries, const std::string& prefix) {
  timeQuietly([&] {
    for (int i = 0; i < entries; ++i) {
      RTC::RTObject_impl* component = manager->createComponent("BenchRTC?exec_cxt.periodic.type=SynchExtTriggerEC");
      if (component != nullptr) holder.add(component->getObjRef(), prefix + std::to_string(i), nullptr);
    }
    holder.startAll();
    holder.stepAll(0.05f);
  });
}

}  // namespace

int main(int argc, char** argv) {
  int entries = 10;
  bool raw = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--raw") == 0)
      raw = true;
    else
      entries = std::atoi(argv[i]);
  }
  if (entries <= 0) {
    std::cerr << "usage: holder_stop_bench [entries] [--raw]" << std::endl;
    return 2;
  }

  char dirTemplate[] = "/tmp/holder_stop_bench.XXXXXX";
  if (mkdtemp(dirTemplate) == nullptr) return 1;
  std::string conf = std::string(dirTemplate) + "/rtc.conf";
  std::ofstream(conf) << "corba.endpoints: 127.0.0.1:\nnaming.enable: NO\nlogger.enable: NO\n";
  setenv("RTC_MANAGER_CONFIG", conf.c_str(), 1);
  // With the plug-in's manager options.
  RTC::Manager* manager = quillon::ManagerGuard::init({"holder_stop_bench"});
  manager->activateManager();
  // The plug-in's tick-driven context, as its module initialisation gives it.
  quillon::registerTickDrivenContext(*manager);
  quillon::ManagerGuard guard;
  guard.serve(*manager);
  coil::Properties profile;
  profile["implementation_id"] = "BenchRTC";
  profile["type_name"] = "BenchRTC";
  manager->registerFactory(profile, createBench, deleteBench);

  RTCHolder holder;
  makeActive(manager, holder, entries, "stop");
  double stopSeconds = timeQuietly([&] { holder.stopAll(); });
  timeQuietly([&] {
    holder.startAll();
    holder.stepAll(0.05f);
  });
  double killallSeconds = timeQuietly([&] { holder.killall(); });
  makeActive(manager, holder, entries, "kill");
  double killSeconds = timeQuietly([&] {
    for (int i = 0; i < entries; ++i) holder.kill("kill" + std::to_string(i));
  });

  double defaultSlack = usleepZeroMicroseconds();
  prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
  double leastSlack = usleepZeroMicroseconds();
  prctl(PR_SET_TIMERSLACK, 0UL, 0, 0, 0);  // back to the default

  std::printf("active entries: %d (tick-driven contexts at %s Hz)\n", entries,
              manager->getConfig().getProperty("exec_cxt.periodic.rate").c_str());
  std::printf("usleep(0) here: %.1f us at the default timer slack, %.1f us at 1 ns\n", defaultSlack, leastSlack);
  std::printf("stopAll: %.3f s\n", stopSeconds);
  std::printf("killall: %.3f s\n", killallSeconds);
  std::printf("kill, each entry in turn: %.3f s\n", killSeconds);

  if (raw) {
    RTC::RTObject_impl* component = manager->createComponent("BenchRTC?exec_cxt.periodic.type=SynchExtTriggerEC");
    RTC::ExecutionContext_var context = component->getObjRef()->get_context(0);
    OpenRTM::ExtTrigExecutionContextService_var ec = OpenRTM::ExtTrigExecutionContextService::_narrow(context.in());
    ec->activate_component(component->getObjRef());
    ec->tick();
    auto start = std::chrono::steady_clock::now();
    RTC::ReturnCode_t result = ec->deactivate_component(component->getObjRef());
    double rawSeconds = secondsOf(std::chrono::steady_clock::now() - start);
    std::printf("plain deactivate_component of one active component: %.3f s (result %d)\n", rawSeconds,
                static_cast<int>(result));
    ec->tick();
    component->getObjRef()->exit();
  }

  makeActive(manager, holder, entries, "unload");
  double unloadSeconds = timeQuietly([&] {
    holder.clear();
    guard.shutdown();
  });
  std::printf("unload (clear, then the manager's shutdown): %.3f s\n", unloadSeconds);
  unlink(conf.c_str());
  rmdir(dirTemplate);
  return 0;
}
