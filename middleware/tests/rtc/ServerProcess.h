// The component server (ComponentServer.cpp) in a process of its own, with
// an rtc.conf of its own.
#pragma once

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/TestSupport.h"

namespace mwtest {

struct Server {
  qtest::TempDir dir;
  std::string conf;
  qtest::BackgroundProcess process;
  // Naming at nameServer ("" disables it); instance "-" creates no component.
  Server(const std::string& nameServer, const std::string& instance, const std::string& extraConf = "")
      : conf(qtest::writeRtcConf(dir, nameServer, extraConf)),
        process({qtest::binDir() + "/mw_rtc_component_server", instance}, {"RTC_MANAGER_CONFIG=" + conf}) {}
};

// True once the server reports its manager shut down (POA gone).
inline bool shutsDown(Server& server, double seconds) {
  const auto t0 = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - t0 < std::chrono::duration<double>(seconds)) {
    server.process.writeLine("status");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (server.process.out().find("POA nil") != std::string::npos) return true;
  }
  return false;
}

}  // namespace mwtest
