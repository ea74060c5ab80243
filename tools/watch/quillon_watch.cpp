// quillon-watch: connects to output ports of running components (found through
// a naming service) and prints one line per sample received; with --save it
// also writes the samples into files.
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
#include "tools/InletComponent.h"
#include "tools/PortSubscription.h"
#include "tools/SampleInlet.h"
#include "tools/watch/SampleText.h"
#include "tools/watch/SnapshotSaver.h"
#include "tools/watch/WatchOptions.h"

namespace {

// Prints each sample as one line after the target's label, then hands it to
// the saver, if any.
class LinePrinter : public quillon::SampleVisitor {
 public:
  LinePrinter(const std::string& label, quillon::SampleVisitor* saver) : label_(label), saver_(saver) {}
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
    if (saver_ != nullptr) saver_->visit(v);
  }
  std::string label_;
  quillon::SampleVisitor* saver_;
};

struct Watch {
  quillon::PortEndpoint target;
  std::unique_ptr<quillon::SampleInlet> inlet;
  std::unique_ptr<quillon::SnapshotSaver> saver;
  RTC::PortService_var remote;
  std::string dataType;
  std::string connectorId;
  long received = 0;
};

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
        std::cerr << "quillon-watch: " << w.target.text << " carries " << w.dataType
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
      std::cerr << "quillon-watch: cannot add a port for " << w.target.text << "\n";
      ok = false;
      continue;
    }
    // The data type is not sent: samples arrive whatever the peer thinks of it.
    RTC::ConnectorProfile profile = quillon::connectorProfile(
        "quillon-watch", w.remote.in(), w.inlet->port().getPortRef(), "", subscription);
    try {
      if (quillon::connectPorts(profile) != RTC::RTC_OK) {
        std::cerr << "quillon-watch: connection to " << w.target.text << " refused\n";
        ok = false;
      } else {
        w.connectorId = static_cast<const char*>(profile.connector_id);
      }
    } catch (const CORBA::SystemException& e) {
      std::cerr << "quillon-watch: CORBA error " << e._name() << " connecting to " << w.target.text << "\n";
      ok = false;
    }
  }
  return ok;
}

// False when a save stopped, which ends the watch.
bool printFor(double seconds, long count, std::vector<Watch>& watches) {
  std::vector<LinePrinter> printers;
  for (const Watch& w : watches) printers.emplace_back(w.target.text, w.saver.get());
  auto start = std::chrono::steady_clock::now();
  while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
    bool allDone = count > 0;
    for (size_t i = 0; i < watches.size(); ++i) {
      watches[i].received += watches[i].inlet->readNew(printers[i]);
      if (watches[i].saver && watches[i].saver->stopped()) return false;
      if (watches[i].received < count) allDone = false;
    }
    if (allDone) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const quillon::WatchParse parsed =
      quillon::parseWatchArguments(std::vector<std::string>(argv + 1, argv + argc), quillon::localHostName());
  if (parsed.help) {
    std::cerr << quillon::watchUsage();
    return 0;
  }
  if (!parsed.ok) {
    std::cerr << "quillon-watch: " << parsed.error << "\n" << quillon::watchUsage();
    return 2;
  }
  const quillon::WatchOptions& options = parsed.options;
  std::string why;
  if (!options.saveFolder.empty() && !quillon::prepareSnapshotFolder(options.saveFolder, why)) {
    std::cerr << "quillon-watch: cannot save: " << why << "\n";
    return 1;
  }
  std::vector<Watch> watches(options.targets.size());
  for (size_t i = 0; i < watches.size(); ++i) watches[i].target = options.targets[i];

  quillon::ManagerGuard guard;
  RTC::Manager* manager = quillon::startToolManager("quillon-watch", guard);
  int status = 1;
  quillon::InletComponent* component = nullptr;
  try {
    if (lookUp(manager->getORB(), options.nameServer, watches)) {
      if (!options.saveFolder.empty()) {
        for (Watch& w : watches) {
          quillon::SnapshotTarget target;
          target.folder = options.saveFolder;
          target.component = w.target.component;
          target.port = w.target.port;
          target.dataType = w.dataType;
          target.every = options.every;
          target.cloudColours = options.cloudColours;
          w.saver.reset(new quillon::SnapshotSaver(target, std::cerr));
        }
      }
      component = quillon::createInletComponent(*manager, "QuillonWatch",
                                                 "Prints samples of other components' ports");
      if (component == nullptr) std::cerr << "quillon-watch: cannot create its own component\n";
    }
    if (component != nullptr && connect(*component, watches)) {
      status = printFor(options.seconds, options.count, watches) ? 0 : 1;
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
