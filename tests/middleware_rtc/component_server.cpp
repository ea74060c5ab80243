// A component in a process of its own, for the cross-process tests. Prints
// the callbacks of its Recorder, "READY <instance>" once created (instance
// "-": no component); on stdin "exit" makes the component exit
// ("EXITED <code>"), "status" prints "POA nil" once the manager has shut
// down, else "POA alive"; end of input shuts the manager down.
#include "Recorder.h"

#include <rtm/RTC.h>
#include <rtm/Manager.h>

#include <iostream>
#include <mutex>
#include <string>

namespace {
std::mutex outMutex;
void printLine(const std::string& line) {
  std::lock_guard<std::mutex> guard(outMutex);
  std::cout << line << std::endl;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: " << argv[0] << " <instance name>" << std::endl;
    return 2;
  }
  try {
    char name[] = "mw_rtc_component_server";
    char* args[] = {name, nullptr};
    RTC::Manager* manager = RTC::Manager::init(1, args);
    mwtest::registerRecorder(manager);
    manager->activateManager();
    manager->runManager(true);
    mwtest::setEventPrinter(printLine);
    const std::string instance(argv[1]);
    RTC::RTObject_impl* comp = nullptr;
    if (instance != "-") {
      comp = manager->createComponent(("Recorder?instance_name=" + instance).c_str());
      if (comp == nullptr) {
        std::cerr << "createComponent failed" << std::endl;
        return 1;
      }
    }
    printLine("READY " + instance);
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line == "exit" && comp != nullptr) printLine("EXITED " + std::to_string(comp->exit()));
      if (line == "status") {
        printLine(CORBA::is_nil(RTC::Manager::instance().getPOA()) ? "POA nil" : "POA alive");
      }
    }
    manager->shutdown();
  } catch (const CORBA::Exception& e) {
    std::cerr << "CORBA exception " << e._name() << std::endl;
    return 1;
  }
  return 0;
}
