// quillon-watch: connects to output ports of running components (found through
// a naming service) and prints one line per sample received.
#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/ExtendedDataTypesSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>
#include <rtm/CorbaNaming.h>
#include <rtm/DataFlowComponentBase.h>
#include <rtm/InPort.h>
#include <rtm/Manager.h>
#include <rtm/NVUtil.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "runtime/ManagerGuard.h"
#include "runtime/OrbMessageLimit.h"
#include "tools/watch/SampleText.h"

namespace {

struct Target {
  std::string label;  // as given on the command line
  std::string path;   // naming path of the component
  std::string port;   // port name without the instance prefix
};

class Watcher {
 public:
  virtual ~Watcher() {}
  virtual RTC::InPortBase& port() = 0;
  // Prints every sample that arrived since the last call; returns how many.
  virtual int printNew(const std::string& label) = 0;
};

template <class T>
class TypedWatcher : public Watcher {
 public:
  explicit TypedWatcher(const std::string& name) : name_(name), in_(name_.c_str(), value_) {}
  RTC::InPortBase& port() override { return in_; }
  int printNew(const std::string& label) override {
    int n = 0;
    while (in_.isNew()) {
      in_.read();
      std::cout << label << ": " << quillon::describe(value_) << std::endl;
      ++n;
    }
    return n;
  }

 private:
  std::string name_;
  T value_;
  RTC::InPort<T> in_;
};

std::unique_ptr<Watcher> watcherFor(const std::string& dataType, const std::string& name) {
  if (dataType == "IDL:RTC/TimedPose3D:1.0") return std::unique_ptr<Watcher>(new TypedWatcher<RTC::TimedPose3D>(name));
  if (dataType == "IDL:RTC/TimedAcceleration3D:1.0") return std::unique_ptr<Watcher>(new TypedWatcher<RTC::TimedAcceleration3D>(name));
  if (dataType == "IDL:RTC/TimedAngularVelocity3D:1.0") return std::unique_ptr<Watcher>(new TypedWatcher<RTC::TimedAngularVelocity3D>(name));
  if (dataType == "IDL:RTC/TimedDoubleSeq:1.0") return std::unique_ptr<Watcher>(new TypedWatcher<RTC::TimedDoubleSeq>(name));
  if (dataType == "IDL:RTC/CameraImage:1.0") return std::unique_ptr<Watcher>(new TypedWatcher<RTC::CameraImage>(name));
  if (dataType == "IDL:RTC/PointCloud:1.0") return std::unique_ptr<Watcher>(new TypedWatcher<RTC::PointCloud>(name));
  if (dataType == "IDL:RTC/RangeData:1.0") return std::unique_ptr<Watcher>(new TypedWatcher<RTC::RangeData>(name));
  return nullptr;
}

// The watching component owns one input port per target: they are made
// before creation, handed over in the constructor and added at initialisation,
// so that they live and go with the component as any component's ports do.
std::vector<std::unique_ptr<Watcher>> pendingWatchers;

class WatchRTC : public RTC::DataFlowComponentBase {
 public:
  explicit WatchRTC(RTC::Manager* manager)
      : RTC::DataFlowComponentBase(manager), watchers_(std::move(pendingWatchers)) {}
  RTC::ReturnCode_t onInitialize() override {
    for (size_t i = 0; i < watchers_.size(); ++i) {
      std::string name = "in" + std::to_string(i);
      addInPort(name.c_str(), watchers_[i]->port());
    }
    return RTC::RTC_OK;
  }

 private:
  std::vector<std::unique_ptr<Watcher>> watchers_;
};

const char* watchrtc_profile[] = {"implementation_id", "QuillonWatch", "type_name", "QuillonWatch",
                               "description", "Prints samples of other components' ports",
                               "version", "1.0.0", "vendor", "quillon.dev", "category", "Tool",
                               "activity_type", "PERIODIC", "kind", "DataFlowComponent",
                               "max_instance", "1", "language", "C++", "lang_type", "compile", ""};

std::string hostName() {
  struct utsname u;
  return uname(&u) == 0 ? u.nodename : "localhost";
}

bool parseTarget(const std::string& text, Target& target) {
  std::string::size_type colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
  target.label = text;
  std::string component = text.substr(0, colon);
  target.port = text.substr(colon + 1);
  target.path = component.find('/') == std::string::npos
                    ? hostName() + ".host_cxt/" + component + ".rtc"
                    : component;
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

// Finds the output port named `port` of the component; nil when absent.
RTC::PortService_ptr findPort(RTC::RTObject_ptr rtc, const std::string& port, std::string& dataType) {
  RTC::PortServiceList_var ports = rtc->get_ports();
  for (CORBA::ULong i = 0; i < ports->length(); ++i) {
    RTC::PortProfile_var profile = ports[i]->get_port_profile();
    std::string name(static_cast<const char*>(profile->name));
    if (name == port || (name.size() > port.size() && name.compare(name.size() - port.size() - 1,
                                                                     std::string::npos, "." + port) == 0)) {
      coil::Properties props = NVUtil::toProperties(profile->properties);
      dataType = props.getProperty("dataport.data_type");
      return RTC::PortService::_duplicate(ports[i]);
    }
  }
  return RTC::PortService::_nil();
}

}  // namespace

int main(int argc, char** argv) {
  std::string naming = "localhost";
  double seconds = 10.0;
  int count = 0;
  std::vector<Target> targets;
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
      Target t;
      if (!parseTarget(a, t)) {
        std::cerr << "quillon-watch: not COMPONENT:PORT: " << a << "\n";
        usage();
        return 2;
      }
      targets.push_back(t);
    }
  }
  if (targets.empty()) {
    usage();
    return 2;
  }

  std::vector<std::string> args = {"quillon-watch", "-o", "naming.enable:NO",
                                   "-o", "manager.shutdown_on_nortcs:NO",
                                   "-o", "manager.shutdown_auto:NO",
                                   "-o", "logger.enable:NO"};
  std::vector<char*> cargs;
  for (std::string& s : args) cargs.push_back(&s[0]);
  cargs.push_back(nullptr);
  // Images and point clouds exceed omniORB's default limit; corba.args in the
  // rtc.conf, the environment or omniORB.cfg may still set another. No thread
  // runs yet, so setenv is safe.
  quillon::raiseOrbMessageLimit();
  RTC::Manager* manager = RTC::Manager::init(static_cast<int>(args.size()), cargs.data());
  manager->activateManager();
  quillon::ManagerGuard guard;
  guard.serve(*manager);

  int status = 0;
  std::vector<Watcher*> watchers;  // owned by the watching component once created
  std::vector<RTC::PortService_var> remotes;
  try {
    RTC::CorbaNaming namingClient(manager->getORB(), naming.c_str());
    for (const Target& t : targets) {
      CORBA::Object_var obj;
      try {
        obj = namingClient.resolve(t.path.c_str());
      } catch (CosNaming::NamingContext::NotFound&) {
        std::cerr << "quillon-watch: no component " << t.path << " in the naming service at " << naming << "\n";
        status = 1;
        break;
      }
      RTC::RTObject_var rtc = RTC::RTObject::_narrow(obj);
      std::string dataType;
      RTC::PortService_var port = findPort(rtc, t.port, dataType);
      if (CORBA::is_nil(port)) {
        std::cerr << "quillon-watch: " << t.path << " has no port " << t.port << "\n";
        status = 1;
        break;
      }
      std::unique_ptr<Watcher> w = watcherFor(dataType, t.port);
      if (!w) {
        std::cerr << "quillon-watch: " << t.label << " carries " << dataType << ", which it cannot show\n";
        status = 1;
        break;
      }
      watchers.push_back(w.get());
      pendingWatchers.push_back(std::move(w));
      remotes.push_back(port);
    }
  } catch (std::bad_alloc&) {
    std::cerr << "quillon-watch: no naming service at " << naming << "\n";
    status = 1;
  } catch (CORBA::SystemException& e) {
    std::cerr << "quillon-watch: CORBA error " << e._name() << " while looking up the components\n";
    status = 1;
  }

  if (status == 0) {
    coil::Properties profile(watchrtc_profile);
    manager->registerFactory(profile, RTC::Create<WatchRTC>, RTC::Delete<WatchRTC>);
    if (manager->createComponent("QuillonWatch") == nullptr) {
      std::cerr << "quillon-watch: cannot create its own component\n";
      status = 1;
    }
  }

  std::vector<std::string> connectorIds;
  if (status == 0) {
    for (size_t i = 0; i < watchers.size(); ++i) {
      RTC::ConnectorProfile prof;
      prof.name = CORBA::string_dup("quillon-watch");
      prof.connector_id = CORBA::string_dup("");
      prof.ports.length(2);
      prof.ports[0] = RTC::PortService::_duplicate(remotes[i]);
      prof.ports[1] = RTC::PortService::_duplicate(watchers[i]->port().getPortRef());
      NVUtil::appendStringValue(prof.properties, "dataport.interface_type", "corba_cdr");
      NVUtil::appendStringValue(prof.properties, "dataport.dataflow_type", "push");
      NVUtil::appendStringValue(prof.properties, "dataport.subscription_type", "new");
      NVUtil::appendStringValue(prof.properties, "dataport.publisher.push_policy", "all");
      try {
        if (remotes[i]->connect(prof) != RTC::RTC_OK) {
          std::cerr << "quillon-watch: connection to " << targets[i].label << " refused\n";
          status = 1;
        } else {
          connectorIds.push_back(static_cast<const char*>(prof.connector_id));
        }
      } catch (CORBA::SystemException& e) {
        std::cerr << "quillon-watch: CORBA error " << e._name() << " connecting to " << targets[i].label << "\n";
        status = 1;
      }
    }
  }

  if (status == 0) {
    std::vector<int> received(watchers.size(), 0);
    auto start = std::chrono::steady_clock::now();
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
      bool allDone = count > 0;
      for (size_t i = 0; i < watchers.size(); ++i) {
        received[i] += watchers[i]->printNew(targets[i].label);
        if (received[i] < count) allDone = false;
      }
      if (allDone) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  for (size_t i = 0; i < connectorIds.size(); ++i) {
    try {
      remotes[i]->disconnect(connectorIds[i].c_str());
    } catch (CORBA::SystemException&) {
      // The peer may have gone first; nothing to undo then.
    }
  }
  remotes.clear();
  pendingWatchers.clear();  // ports never handed to a component
  guard.shutdown();
  return status;
}
