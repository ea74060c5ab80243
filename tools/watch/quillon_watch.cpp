// quillon-watch: connects to output ports of running components (found through
// a naming service) and prints one line per sample received.
#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/ExtendedDataTypesSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>
#include <rtm/Manager.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "runtime/ManagerGuard.h"
#include "runtime/OrbMessageLimit.h"
#include "tools/InletComponent.h"
#include "tools/PortSubscription.h"
#include "tools/SampleInlet.h"
#include "tools/watch/SampleText.h"

namespace {

struct Target {
  std::string label;  // as given on the command line
  std::string path;   // naming path of the component
  std::string port;   // port name without the instance prefix
};

// Prints each sample as one line after the target's label.
class LinePrinter : public quillon::SampleVisitor {
 public:
  explicit LinePrinter(const std::string& label) : label_(label) {}
  void visit(const RTC::TimedDoubleSeq& v) override { print(v); }
  void visit(const RTC::TimedPose3D& v) override { print(v); }
  void visit(const RTC::TimedAcceleration3D& v) override { print(v); }
  void visit(const RTC::TimedAngularVelocity3D& v) override { print(v); }
  void visit(const RTC::CameraImage& v) override { print(v); }
  void visit(const RTC::PointCloud& v) override { print(v); }
  void visit(const RTC::RangeData& v) override { print(v); }

 private:
  template <class T>
  void print(const T& v) {
    std::cout << label_ << ": " << quillon::describe(v) << std::endl;
  }
  std::string label_;
};

struct Watch {
  Target target;
  std::unique_ptr<quillon::SampleInlet> inlet;
  RTC::PortService_var remote;
  std::string dataType;
  std::string connectorId;
  int received = 0;
};

bool parseTarget(const std::string& text, Target& target) {
  std::string::size_type colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
  target.label = text;
  target.port = text.substr(colon + 1);
  target.path = quillon::componentPath(text.substr(0, colon), quillon::localHostName());
  return true;
}

void usage() {
  std::cerr << "usage: quillon-watch [--nameserver HOST[:PORT]] [--seconds S] [--count N] COMPONENT:PORT...\n"
               "  COMPONENT is an instance name (looked up as <hostname>.host_cxt/<name>.rtc)\n"
               "  or a full naming path such as myhost.host_cxt/CameraRTC0.rtc.\n"
               "  Prints one line per sample for S seconds (default 10), or until every port\n"
               "  has delivered N samples.\n"
               "  Messages of up to "
            << quillon::orbMessageLimit
            << " bytes are taken unless omniORB's limit is set otherwise:\n"
               "  corba.args: -ORBgiopMaxMsgSize BYTES in rtc.conf, the environment variable\n"
               "  ORBgiopMaxMsgSize or giopMaxMsgSize in omniORB.cfg.\n";
}

// Finds each target's port and makes its inlet; false after telling why not.
bool lookUp(CORBA::ORB_ptr orb, const std::string& naming, std::vector<Watch>& watches) {
  try {
    quillon::Naming namingClient(orb, naming);
    for (Watch& w : watches) {
      RTC::RTObject_var rtc = namingClient.resolveComponent(w.target.path);
      for (const quillon::Port& port : quillon::componentPorts(rtc.in())) {
        if (!quillon::namesPort(port.info.fullName, w.target.port)) continue;
        w.remote = port.ref;
        w.dataType = port.info.dataType;
        break;
      }
      if (CORBA::is_nil(w.remote.in())) {
        std::cerr << "quillon-watch: " << w.target.path << " has no port " << w.target.port << "\n";
        return false;
      }
      w.inlet = quillon::makeInlet(w.dataType, w.target.port);
      if (!w.inlet) {
        std::cerr << "quillon-watch: " << w.target.label << " carries " << w.dataType
                  << ", which it cannot show\n";
        return false;
      }
    }
    return true;
  } catch (const quillon::PortError& e) {
    std::cerr << "quillon-watch: " << e.what() << "\n";
  } catch (const CORBA::SystemException& e) {
    std::cerr << "quillon-watch: CORBA error " << e._name() << " while looking up the components\n";
  }
  return false;
}

bool connect(quillon::InletComponent& component, std::vector<Watch>& watches) {
  quillon::Subscription subscription;
  subscription.type = "new";
  subscription.pushPolicy = "all";
  bool ok = true;
  for (size_t i = 0; i < watches.size(); ++i) {
    Watch& w = watches[i];
    if (!component.attach(*w.inlet, "in" + std::to_string(i))) {
      std::cerr << "quillon-watch: cannot add a port for " << w.target.label << "\n";
      ok = false;
      continue;
    }
    // The data type is not sent: samples arrive whatever the peer thinks of it.
    RTC::ConnectorProfile profile = quillon::connectorProfile(
        "quillon-watch", w.remote.in(), w.inlet->port().getPortRef(), "", subscription);
    try {
      if (quillon::connectPorts(profile) != RTC::RTC_OK) {
        std::cerr << "quillon-watch: connection to " << w.target.label << " refused\n";
        ok = false;
      } else {
        w.connectorId = static_cast<const char*>(profile.connector_id);
      }
    } catch (const CORBA::SystemException& e) {
      std::cerr << "quillon-watch: CORBA error " << e._name() << " connecting to " << w.target.label << "\n";
      ok = false;
    }
  }
  return ok;
}

void printFor(double seconds, int count, std::vector<Watch>& watches) {
  std::vector<LinePrinter> printers;
  for (const Watch& w : watches) printers.emplace_back(w.target.label);
  auto start = std::chrono::steady_clock::now();
  while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
    bool allDone = count > 0;
    for (size_t i = 0; i < watches.size(); ++i) {
      watches[i].received += watches[i].inlet->readNew(printers[i]);
      if (watches[i].received < count) allDone = false;
    }
    if (allDone) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string naming = "localhost";
  double seconds = 10.0;
  int count = 0;
  std::vector<Watch> watches;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "--nameserver" || a == "-n" || a == "--seconds" || a == "--count") && i + 1 < argc) {
      std::string v = argv[++i];
      if (a == "--nameserver" || a == "-n") naming = v;
      else if (a == "--seconds") seconds = std::atof(v.c_str());
      else count = std::atoi(v.c_str());
    } else if (a == "-h" || a == "--help") {
      usage();
      return 0;
    } else {
      Watch w;
      if (!parseTarget(a, w.target)) {
        std::cerr << "quillon-watch: not COMPONENT:PORT: " << a << "\n";
        usage();
        return 2;
      }
      watches.push_back(std::move(w));
    }
  }
  if (watches.empty()) {
    usage();
    return 2;
  }

  quillon::ManagerGuard guard;
  RTC::Manager* manager = quillon::startToolManager("quillon-watch", guard);
  int status = 1;
  quillon::InletComponent* component = nullptr;
  try {
    if (lookUp(manager->getORB(), naming, watches)) {
      component = quillon::createInletComponent(*manager, "QuillonWatch",
                                                 "Prints samples of other components' ports");
      if (component == nullptr) std::cerr << "quillon-watch: cannot create its own component\n";
    }
    if (component != nullptr && connect(*component, watches)) {
      printFor(seconds, count, watches);
      status = 0;
    }
    for (Watch& w : watches)
      if (!w.connectorId.empty()) quillon::disconnectPorts(w.remote.in(), w.connectorId);
  } catch (const CORBA::Exception& e) {
    std::cerr << "quillon-watch: CORBA error " << e._name() << "\n";
    status = 1;
  } catch (const std::exception& e) {
    std::cerr << "quillon-watch: " << e.what() << "\n";
    status = 1;
  }
  // The ports go while the manager and its object adapter still run.
  for (Watch& w : watches) {
    if (component != nullptr && w.inlet) component->detach(*w.inlet);
    w.inlet.reset();
  }
  quillon::retireInletComponent(*manager, component);
  guard.shutdown();
  return status;
}
