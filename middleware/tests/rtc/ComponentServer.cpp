// A component in a process of its own, for the cross-process tests. Prints
// the callbacks of its Recorder, "READY <instance>" once created (instance
// "-": no component); on stdin "exit" makes the component exit
// ("EXITED <code>"), "status" prints "POA nil" once the manager has shut
// down, else "POA alive", "shutdown" shuts the manager down whatever its
// state, "serve-late" shuts it down and then calls runManager(true),
// "shutdown-read" shuts it down while another thread keeps asking for its
// POA ("READ <POA nil after> <last POA answers|refuses>"). End of input shuts
// the manager down unless it is down already.
#include "Recorder.h"

#include <rtm/RTC.h>
#include <rtm/Manager.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "runtime/ManagerGuard.h"

namespace {
std::mutex outMutex;
void printLine(const std::string& line) {
  std::lock_guard<std::mutex> guard(outMutex);
  std::cout << line << std::endl;
}

// Shuts the manager down while a thread that nothing else orders with this
// one reads getPOA() until it is nil; then calls the last POA it got.
std::string shutDownWhileReading(RTC::Manager& manager) {
  // Relaxed: the reads must not be ordered with the shutdown by anything but
  // the manager itself.
  std::atomic<long> reads(0);
  PortableServer::POA_ptr last = PortableServer::POA::_nil();
  std::thread reader([&manager, &reads, &last] {
    for (;;) {
      PortableServer::POA_ptr poa = manager.getPOA();
      if (CORBA::is_nil(poa)) return;
      last = poa;
      reads.fetch_add(1, std::memory_order_relaxed);
    }
  });
  while (reads.load(std::memory_order_relaxed) < 1000) std::this_thread::yield();
  manager.shutdown();
  reader.join();
  std::string answer = "answers";
  try {
    CORBA::String_var name = last->the_name();
  } catch (const CORBA::Exception&) {
    answer = "refuses";
  }
  return "READ POA nil after " + std::string(reads.load() > 0 ? "reads" : "none") + ", last POA " + answer;
}

// The commands on stdin; the exit status.
int serveCommands(RTC::Manager& manager, const std::string& instance) {
  bool shutDown = false;
  try {
    RTC::RTObject_impl* comp = nullptr;
    if (instance != "-") {
      comp = manager.createComponent(("Recorder?instance_name=" + instance).c_str());
      if (comp == nullptr) {
        std::cerr << "createComponent failed" << std::endl;
        manager.shutdown();
        return 1;
      }
    }
    printLine("READY " + instance);
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line == "exit" && comp != nullptr) printLine("EXITED " + std::to_string(comp->exit()));
      if (line == "status") printLine(CORBA::is_nil(manager.getPOA()) ? "POA nil" : "POA alive");
      if (line == "shutdown") {
        manager.shutdown();
        shutDown = true;
        printLine("SHUT DOWN");
      }
      if (line == "shutdown-read") {
        printLine(shutDownWhileReading(manager));
        shutDown = true;
      }
      if (line == "serve-late") {
        manager.shutdown();
        manager.runManager(true);
        // Its thread's run() throws, which ends the process.
        std::this_thread::sleep_for(std::chrono::seconds(30));
        std::cerr << "the ORB thread survived" << std::endl;
        return 1;
      }
    }
  } catch (const CORBA::Exception& e) {
    std::cerr << "CORBA exception " << e._name() << std::endl;
    if (!shutDown && !CORBA::is_nil(manager.getPOA())) manager.shutdown();
    return 1;
  }
  if (!shutDown && !CORBA::is_nil(manager.getPOA())) manager.shutdown();
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: " << argv[0] << " <instance name>" << std::endl;
    return 2;
  }
  // The configuration decides whether the manager shuts itself down.
  char name[] = "mw_rtc_component_server";
  char* args[] = {name, nullptr};
  RTC::Manager* manager = RTC::Manager::init(1, args);
  mwtest::registerRecorder(manager);
  manager->activateManager();
  mwtest::setEventPrinter(printLine);
  CORBA::ORB_var orb = CORBA::ORB::_duplicate(manager->getORB());
  std::thread serving([&orb, manager] { quillon::serveThenJoin(orb.in(), *manager); });
  const int status = serveCommands(*manager, argv[1]);
  serving.join();
  return status;
}
