// quillon-watch: connects to output ports of running components (found through
// a naming service) and prints one line per sample received; with --save it
// also writes the samples into files.
#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/ExtendedDataTypesSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>
#include <rtm/Manager.h>

#include <chrono>
#include <climits>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "runtime/ManagerGuard.h"
#include "runtime/PublishedAddress.h"
#include "tools/CallTimeout.h"
#include "tools/CommandLine.h"
#include "tools/InletComponent.h"
#include "tools/OtherMachines.h"
#include "tools/PortSubscription.h"
#include "tools/SampleInlet.h"
#include "tools/watch/SampleText.h"
#include "tools/watch/SnapshotSaver.h"
#include "tools/watch/WatchOptions.h"

namespace {

// What follows a CORBA error's name: the limit and its setting when omniORB
// refused a message for its size.
std::string sizeHint(const CORBA::Exception& e) {
  const CORBA::SystemException* system = CORBA::SystemException::_downcast(&e);
  return system != nullptr ? quillon::messageSizeHint(*system) : std::string();
}

// Prints each sample as one line after the target's label, then hands it to
// the saver, if any.
class LinePrinter : public quillon::SampleVisitor {
 public:
  // The saver is borrowed and may be null; it has to outlive the printer.
  LinePrinter(const std::string& label, quillon::SampleVisitor* saver) : label_(label), saver_(saver) {}
  void visit(const RTC::TimedDoubleSeq& v) override { print(v); }
  void visit(const RTC::TimedPose3D& v) override { print(v); }
  void visit(const RTC::TimedAcceleration3D& v) override { print(v); }
  void visit(const RTC::TimedAngularVelocity3D& v) override { print(v); }
  void visit(const RTC::CameraImage& v) override { print(v); }
  void visit(const RTC::PointCloud& v) override { print(v); }
  void visit(const RTC::RangeData& v) override { print(v); }

 private:
  // T picks both the describe overload and the saver's visit overload, so a new sample type needs
  // one of each. The line is printed before saving, so a failed save does not cost the line.
  template <class T>
  void print(const T& v) {
    std::cout << label_ << ": " << quillon::describe(v) << std::endl;
    if (saver_ != nullptr) saver_->visit(v);
  }
  std::string label_;
  quillon::SampleVisitor* saver_;
};

// One target's state, filled in stages: main sets target, lookUp sets remote, dataType and inlet,
// main adds the saver if samples are to be saved, connect sets connectorId, and printFor counts
// received. An empty connectorId means there is nothing to disconnect.
struct Watch {
  quillon::PortEndpoint target;
  std::unique_ptr<quillon::SampleInlet> inlet;
  std::unique_ptr<quillon::SnapshotSaver> saver;
  RTC::PortService_var remote;
  std::string dataType;
  std::string connectorId;
  long received = 0;
};

// A reply that arrived garbled (seen from a real 1.1.2 under load: omniORB's
// "GIOP 1.2 protocol error", then COMM_FAILURE) or cut off: reading a
// component's ports only reads profiles, so it is made again.
bool garbledReply(const CORBA::SystemException& e) {
  if (quillon::isMessageSizeFailure(e)) return false;
  return CORBA::COMM_FAILURE::_downcast(&e) != nullptr || CORBA::MARSHAL::_downcast(&e) != nullptr;
}

const int lookUpAttempts = 5;

const int kFailed = 1;
const int kUsage = 2;
const int kNoNaming = 3;
// Of every call to another process, as the quillon client's default.
const double kLookUpTimeout = 5.0;

// Why a port cannot be watched; "" when it can.
std::string refusal(const quillon::PortEndpoint& target, const quillon::PortInfo& info) {
  switch (info.kind) {
    case quillon::PortKind::DataOut:
      if (quillon::inletTypeKnown(info.dataType)) return "";
      return target.text + " carries " + info.dataType + ", which quillon-watch cannot show";
    case quillon::PortKind::DataIn:
      return target.text + " is an input port (in, " + info.dataType +
             "): quillon-watch shows output ports; `quillon ports " + target.component + "` lists them";
    case quillon::PortKind::Service:
      return target.text + " is a service port, which carries no samples";
    case quillon::PortKind::Other:
      break;
  }
  return target.text + " is not a data port";
}

// Finds each target's port and makes its inlet: 0, or the exit code after
// telling why not (3 when a naming service did not answer).
int lookUp(CORBA::ORB_ptr orb, const std::string& naming, double timeout, std::vector<Watch>& watches) {
  std::map<std::string, std::unique_ptr<quillon::Naming>> namings;
  for (Watch& w : watches) {
    const std::string address = w.target.nameServer.empty() ? naming : w.target.nameServer;
    std::unique_ptr<quillon::Naming>& namingClient = namings[address];
    try {
      if (!namingClient) namingClient.reset(new quillon::Naming(orb, address));
    } catch (const quillon::PortError& e) {
      std::cerr << "quillon-watch: " << e.what() << "\n";
      return kNoNaming;
    }
    RTC::RTObject_var rtc;
    try {
      // An instance name that is not in this machine's context may be
      // another machine's component.
      if (w.target.nameServer.empty() && quillon::isInstanceName(w.target.component)) {
        const std::string hostName = quillon::localHostName();
        const std::string other = quillon::pathOnOtherMachine(*namingClient, w.target.component, hostName);
        if (!other.empty()) {
          std::cerr << "quillon-watch: " << quillon::otherMachineNote(w.target.component, hostName, other) << "\n";
          w.target.path = other;
        }
      }
      rtc = namingClient->resolveComponent(w.target.path);
    } catch (const quillon::PortError& e) {
      std::cerr << "quillon-watch: " << e.what() << "\n";
      return kFailed;
    } catch (const CORBA::SystemException& e) {
      std::cerr << "quillon-watch: the naming service at " << address << " " << quillon::callFailure(e, timeout)
                << "\n";
      return kNoNaming;
    }
    try {
      std::string names;
      std::vector<quillon::Port> ports;
      for (int attempt = 1;; ++attempt) {
        try {
          ports = quillon::componentPorts(rtc.in());
          break;
        } catch (const CORBA::SystemException& e) {
          if (attempt == lookUpAttempts || !garbledReply(e)) throw;
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
      }
      for (const quillon::Port& port : ports) {
        names += (names.empty() ? "" : ", ") + port.info.name;
        if (!quillon::namesPort(port.info.fullName, w.target.port)) continue;
        const std::string why = refusal(w.target, port.info);
        if (!why.empty()) {
          std::cerr << "quillon-watch: " << why << "\n";
          return kFailed;
        }
        w.remote = port.ref;
        w.dataType = port.info.dataType;
        break;
      }
      if (CORBA::is_nil(w.remote.in())) {
        std::cerr << "quillon-watch: " << w.target.path << " has no port " << w.target.port
                  << (names.empty() ? " (it has no ports)" : "; its ports: " + names) << "\n";
        return kFailed;
      }
    } catch (const CORBA::SystemException& e) {
      const std::string why = quillon::explainUnreachable(rtc.in(), e, "the corba.endpoints of its process");
      std::cerr << "quillon-watch: " << w.target.path << " " << quillon::callFailure(e, timeout)
                << (why.empty() ? "" : ": " + why) << "\n";
      return kFailed;
    }
    w.inlet = quillon::makeInlet(w.dataType, w.target.port);
  }
  return 0;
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
      std::cerr << "quillon-watch: CORBA error " << e._name() << sizeHint(e) << " connecting to " << w.target.text
                << "\n";
      ok = false;
    }
  }
  return ok;
}

// Prints the samples for the time given, or until every port gave count;
// then says which ports gave none, or fewer than count. False when a count
// was asked for and not reached.
bool printFor(double seconds, long count, std::vector<Watch>& watches) {
  std::vector<LinePrinter> printers;
  for (const Watch& w : watches) printers.emplace_back(w.target.text, w.saver.get());
  auto start = std::chrono::steady_clock::now();
  while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
    bool allDone = count > 0;
    for (size_t i = 0; i < watches.size(); ++i) {
      // Samples that arrived together are read no further than the count.
      const long most = count > 0 ? count - watches[i].received : LONG_MAX;
      watches[i].received += watches[i].inlet->readNew(printers[i], most);
      if (watches[i].received < count) allDone = false;
    }
    if (allDone) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  bool reached = true;
  for (const Watch& w : watches) {
    if (w.received == 0) {
      std::cerr << "quillon-watch: no sample from " << w.target.text << " in " << seconds
                << " s (a component writes none while it is not active; `quillon list` shows its state)\n";
    } else if (w.received < count) {
      std::cerr << "quillon-watch: " << w.target.text << " gave " << w.received << " of " << count << " samples in "
                << seconds << " s\n";
    }
    if (w.received < count) reached = false;
  }
  return reached;
}

}  // namespace

int main(int argc, char** argv) {
  const quillon::WatchParse parsed =
      quillon::parseWatchArguments(std::vector<std::string>(argv + 1, argv + argc), quillon::localHostName());
  if (parsed.help) {
    std::cout << quillon::watchUsage();
    return 0;
  }
  if (!parsed.ok) {
    std::cerr << quillon::usageErrorText("quillon-watch", parsed.error);
    return kUsage;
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
  quillon::setCallTimeout(kLookUpTimeout);
  int status = kFailed;
  quillon::InletComponent* component = nullptr;
  try {
    const int found = lookUp(manager->getORB(), options.nameServer, kLookUpTimeout, watches);
    if (found != 0) status = found;
    if (found == 0) {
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
      status = printFor(options.seconds, options.count, watches) ? 0 : kFailed;
    }
    for (Watch& w : watches)
      if (!w.connectorId.empty())
        quillon::disconnectPorts(w.remote.in(), w.inlet->port().getPortRef(), w.connectorId);
  } catch (const CORBA::Exception& e) {
    std::cerr << "quillon-watch: CORBA error " << e._name() << sizeHint(e) << "\n";
    status = kFailed;
  } catch (const std::exception& e) {
    std::cerr << "quillon-watch: " << e.what() << "\n";
    status = kFailed;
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
