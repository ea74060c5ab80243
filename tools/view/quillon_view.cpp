// quillon-view: a live web view of the simulator's components. It subscribes
// to their output ports, serves one page on this machine and streams the
// samples to it; the page also starts, pauses and stops the simulation.
#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/ExtendedDataTypesSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>
#include <rtm/Manager.h>
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "runtime/ManagerGuard.h"
#include "tools/CallTimeout.h"
#include "tools/CommandLine.h"
#include "tools/InletComponent.h"
#include "tools/PortSubscription.h"
#include "tools/view/EventHub.h"
#include "tools/view/HostCheck.h"
#include "tools/view/SimulatorControl.h"
#include "tools/view/StreamEvents.h"
#include "tools/view/Subscriptions.h"
#include "tools/view/ViewOptions.h"
#include "tools/view/ViewServer.h"

namespace {

const std::chrono::milliseconds kPumpPeriod(10);
const std::chrono::milliseconds kDiscoveryPeriod(2000);
const std::chrono::milliseconds kPollPeriod(250);

// Lines for the user, whole even when several threads speak.
void say(const std::string& line) {
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  std::cout << line << std::endl;
}

void complain(const std::string& line) {
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  std::cerr << line << std::endl;
}

// The end the worker threads wait for.
class Stop {
 public:
  // Waits for period; false once stopping.
  bool waitFor(std::chrono::milliseconds period) {
    std::unique_lock<std::mutex> lock(mutex_);
    return !cv_.wait_for(lock, period, [this] { return stopping_; });
  }
  void now() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool stopping_ = false;
};

// A worker thread's body runs until the stop, catching everything.
template <class Body>
std::thread worker(Stop& stop, std::chrono::milliseconds period, const char* what, Body body) {
  return std::thread([&stop, period, what, body] {
    do {
      try {
        body();
      } catch (const CORBA::Exception& e) {
        complain(std::string("quillon-view: ") + what + " failed (CORBA::" + e._name() + ")");
      } catch (const std::exception& e) {
        complain(std::string("quillon-view: ") + what + " failed: " + e.what());
      } catch (...) {
        complain(std::string("quillon-view: ") + what + " failed");
      }
    } while (stop.waitFor(period));
  });
}

// Watches the simulation's time and state, and tells the pages and the
// user when the service is lost or reached again.
class SimulationWatch {
 public:
  SimulationWatch(quillon::SimulatorControl& control, quillon::EventHub& hub) : control_(control), hub_(hub) {}
  void poll() {
    const quillon::SimulationStatus status = control_.poll();
    const std::string json = quillon::simulationJson(status.time, status.state, status.reachable, status.message);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (json == last_) return;
      last_ = json;
    }
    hub_.publishFrame("simulation", "simulation", json);
    if (status.reachable != reachable_ || status.message != message_) {
      if (status.reachable) {
        say("quillon-view: linked to " + control_.peer());
      } else {
        complain("quillon-view: " + status.message);
      }
      reachable_ = status.reachable;
      message_ = status.message;
    }
  }
  std::string last() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_.empty() ? "null" : last_;
  }

 private:
  quillon::SimulatorControl& control_;
  quillon::EventHub& hub_;
  mutable std::mutex mutex_;
  std::string last_;
  bool reachable_ = false;
  std::string message_ = "-";
};

int run(const quillon::ViewOptions& o) {
  // SIGINT and SIGTERM reach one thread of the viewer's own, which ends the serving.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  quillon::presetCallTimeout(o.timeoutSeconds);
  quillon::ManagerGuard guard;
  RTC::Manager* manager = quillon::startToolManager("quillon-view", guard);
  // Also over a time-out that omniORB's configuration or corba.args set.
  quillon::setCallTimeout(o.timeoutSeconds);
  CORBA::ORB_ptr orb = manager->getORB();
  quillon::InletComponent* component =
      quillon::createInletComponent(*manager, "QuillonView", "Shows samples of other components' ports on a page");
  if (component == nullptr) {
    complain("quillon-view: cannot create its own component");
    return 1;
  }

  quillon::EventHub::Limits limits;
  quillon::EventHub hub(limits);
  quillon::SimulatorControl control(orb, o.nameServer, o.simulatorPath, o.timeoutSeconds);
  SimulationWatch simulation(control, hub);

  quillon::FeedSettings settings;
  settings.nameServer = o.nameServer;
  settings.components = o.components;
  settings.cloudColours = o.cloudColours;
  settings.timeoutSeconds = o.timeoutSeconds;
  // The simulator's side sends from a thread of its own at a fixed rate, only
  // the latest sample each time, through one-sample overwriting buffers: its
  // steps never wait for the viewer, and the viewer never falls behind.
  settings.subscription.type = "periodic";
  settings.subscription.pushPolicy = "new";
  settings.subscription.pushRate = o.rate;
  settings.subscription.bufferLength = 1;
  settings.subscription.fullPolicy = "overwrite";
  quillon::Subscriptions subscriptions(orb, *component, hub, settings, say);

  quillon::ServerLimits serverLimits;
  quillon::ViewServer server(hub, control, serverLimits, [&] {
    return nlohmann::json{{"clients", hub.clientCount()},
                          {"joins", hub.joins()},
                          {"streams", subscriptions.feedCount()},
                          {"simulation", nlohmann::json::parse(simulation.last())}}
        .dump();
  }, o.allowHosts);
  const int port = server.bind(o.address, o.port);
  if (port < 0) {
    complain("quillon-view: cannot serve on " + o.address + ":" + std::to_string(o.port) +
             " (in use, or not an address of this machine)");
    subscriptions.clear();
    quillon::retireInletComponent(*manager, component);
    return 1;
  }
  const std::string host = o.address.find(':') == std::string::npos ? o.address : "[" + o.address + "]";
  say("quillon-view: serving http://" + host + ":" + std::to_string(port) + "/");
  if (!server.loopback()) say(quillon::reachLine(o.address, port, server.allowed()));

  Stop stop;
  std::vector<std::thread> threads;
  threads.push_back(worker(stop, kPumpPeriod, "reading samples", [&] { subscriptions.pump(); }));
  threads.push_back(worker(stop, kDiscoveryPeriod, "finding components", [&] { subscriptions.discover(); }));
  threads.push_back(worker(stop, kPollPeriod, "reading the simulation time", [&] { simulation.poll(); }));
  std::thread signalThread([&] {
    int signal = 0;
    sigwait(&signals, &signal);
    // The server may not listen yet: keep asking until the serving has ended.
    do {
      try {
        server.stop();
      } catch (...) {
        // Asked again on the next round.
      }
    } while (stop.waitFor(std::chrono::milliseconds(100)));
  });

  const bool served = server.serve();
  if (!served) complain("quillon-view: serving on " + o.address + ":" + std::to_string(port) + " failed");
  stop.now();
  pthread_kill(signalThread.native_handle(), SIGTERM);
  signalThread.join();
  for (std::thread& t : threads) t.join();
  hub.close();
  subscriptions.clear();
  quillon::retireInletComponent(*manager, component);
  guard.shutdown();
  return served ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const quillon::ViewParse parse = quillon::parseViewArguments(args, quillon::localHostName());
    if (parse.help) {
      std::cout << quillon::viewUsage();
      return 0;
    }
    if (!parse.ok) {
      std::cerr << quillon::usageErrorText("quillon-view", parse.error);
      return 2;
    }
    return run(parse.options);
  } catch (const CORBA::Exception& e) {
    std::cerr << "quillon-view: CORBA failure (" << e._name() << ")\n";
  } catch (const std::exception& e) {
    std::cerr << "quillon-view: " << e.what() << "\n";
  }
  return 1;
}
