#pragma once
// End-to-end drive of a sensor component: omniNames and quillon-host with the
// plug-in and a scene, a component spawned through the module menu dialogs,
// found in the naming service and read through a port connected to this
// test process's manager.
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <rtm/RTC.h>
#include <rtm/CorbaNaming.h>

#include "tests/components/ComponentHarness.h"
#include "tests/support/TestSupport.h"

namespace etest {

inline std::string localHostname() {
  char name[256] = {0};
  gethostname(name, sizeof(name) - 1);
  return name;
}

// Chooses the menu item of the plug-in running in host and answers its two
// dialogs; true once the component printed its initialising line. The
// plug-in binds DEDIRED a moment before it takes spawns (the manager is
// started on its own thread): a spawn refused for that is made again.
inline bool menuSpawn(qtest::BackgroundProcess& host, const std::string& menuItem, const std::string& object,
                      const std::string& argument, const std::string& initializingLine) {
  const std::string named = "Model Name is " + object + "\n";
  const std::string refused = " --- RTC::Manager is not running yet. RTC not created.\n";
  // Generous: under load the manager may take its time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    const int namesBefore = qtest::countOf(host.out(), named);
    const int refusalsBefore = qtest::countOf(host.out(), refused);
    host.writeLine("menu " + menuItem);
    host.writeLine("answer " + object);
    while (qtest::countOf(host.out(), named) == namesBefore) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      usleep(10000);
    }
    host.writeLine("answer " + argument);
    for (;;) {
      const std::string out = host.out();
      if (out.find(initializingLine + "\n") != std::string::npos) return true;
      if (qtest::countOf(out, refused) > refusalsBefore) break;
      if (std::chrono::steady_clock::now() > deadline) return false;
      usleep(10000);
    }
    usleep(100000);
  }
}

class SensorHost {
 public:
  // extraConf: further lines of the host's rtc.conf; extraEnv: further
  // "KEY=VALUE" entries of its environment.
  explicit SensorHost(const std::string& sceneJson, const std::string& extraConf = "",
                      const std::vector<std::string>& extraEnv = {})
      : scene_(qtest::writeFile(dir_.file("scene.json"), sceneJson)),
        conf_(qtest::writeRtcConf(dir_, names_.address(), extraConf)) {
    std::vector<std::string> env = {"RTC_MANAGER_CONFIG=" + conf_};
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    host_.reset(new qtest::BackgroundProcess({qtest::binDir() + "/quillon-host", "--plugin",
                                              qtest::binDir() + "/libv_repExtQuillon.so", "--scene", scene_},
                                             env));
  }
  ~SensorHost() {
    host_->writeLine("quit");
    host_->closeStdin();
    host_->wait(20);
  }

  qtest::BackgroundProcess& host() { return *host_; }
  const std::string& conf() const { return conf_; }
  std::string nameServer() const { return names_.address(); }

  // menuSpawn, once DEDIRED is bound.
  bool spawn(const std::string& menuItem, const std::string& object, const std::string& argument,
             const std::string& initializingLine) {
    RTC::RTObject_var dedired = resolve("DEDIRED0");
    if (CORBA::is_nil(dedired)) return false;
    return menuSpawn(*host_, menuItem, object, argument, initializingLine);
  }

  // The component bound as <host>.host_cxt/<instance>.rtc; nil when it never appears.
  RTC::RTObject_ptr resolve(const std::string& instance) {
    const std::string path = localHostname() + ".host_cxt/" + instance + ".rtc";
    // Generous: under load the host, its manager and the naming service start slowly.
    for (int attempt = 0; attempt < 400; ++attempt) {
      try {
        RTC::CorbaNaming naming(ctest::manager().getORB(), names_.address().c_str());
        CORBA::Object_var object = naming.resolve(path.c_str());
        RTC::RTObject_var rtc = RTC::RTObject::_narrow(object);
        if (!CORBA::is_nil(rtc)) return rtc._retn();
      } catch (...) {
      }
      usleep(50000);
    }
    return RTC::RTObject::_nil();
  }

  // The component's port whose name ends in "." + name; nil if none.
  static RTC::PortService_ptr port(RTC::RTObject_ptr rtc, const std::string& name) {
    RTC::PortServiceList_var ports = rtc->get_ports();
    const std::string suffix = "." + name;
    for (CORBA::ULong i = 0; i < ports->length(); ++i) {
      RTC::PortProfile_var profile = ports[i]->get_port_profile();
      const std::string full(profile->name);
      if (full.size() >= suffix.size() && full.compare(full.size() - suffix.size(), suffix.size(), suffix) == 0)
        return RTC::PortService::_duplicate(ports[i]);
    }
    return RTC::PortService::_nil();
  }

 private:
  qtest::TempDir dir_;
  qtest::NameServer names_;
  std::string scene_;
  std::string conf_;
  std::unique_ptr<qtest::BackgroundProcess> host_;
};

// Waits until the probe holds at least one sample; the last one received.
template <class T>
bool awaitSample(ctest::Probe<T>& probe, T& sample, double timeoutSeconds = 20) {
  for (int waited = 0; waited < timeoutSeconds * 100; ++waited) {
    std::vector<T> samples = probe.take();
    if (!samples.empty()) {
      sample = samples.back();
      return true;
    }
    usleep(10000);
  }
  return false;
}

}  // namespace etest
