// arm_controller: an RT component in its own process that drives a simulated
// arm. It registers in the naming service as any component does, runs in its
// own periodic context, and, given --robot, connects itself to that RobotRTC.
// Synchronised with the simulation (quillon sync ...), it is executed in
// simulated time at its own context's rate.
#include <rtm/RTC.h>
// The data types ArmController.h uses come before Manager.h.
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/CorbaNaming.h>
#include <rtm/Manager.h>
#include <rtm/NVUtil.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "examples/arm_controller/ArmController.h"
#include "examples/arm_controller/ControllerLogic.h"
#include "runtime/ManagerGuard.h"
#include "runtime/OrbMessageLimit.h"
#include "runtime/PublishedAddress.h"
#include "tools/CallTimeout.h"
#include "tools/OtherMachines.h"

namespace {

std::atomic<bool> stopRequested(false);

extern "C" void onStopSignal(int) { stopRequested = true; }

std::string hostName() {
  char name[256] = {0};
  return gethostname(name, sizeof(name) - 1) == 0 ? name : "localhost";
}

// The port of `rtc` whose name is `port` or ends in "." + port; nil when absent.
RTC::PortService_ptr findPort(RTC::RTObject_ptr rtc, const std::string& port) {
  RTC::PortServiceList_var ports = rtc->get_ports();
  const std::string suffix = "." + port;
  for (CORBA::ULong i = 0; i < ports->length(); ++i) {
    RTC::PortProfile_var profile = ports[i]->get_port_profile();
    const std::string name(static_cast<const char*>(profile->name));
    if (name == port ||
        (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0))
      return RTC::PortService::_duplicate(ports[i]);
  }
  return RTC::PortService::_nil();
}

// Connects an output port to an input port: CDR over CORBA, pushed at once
// with every write so that the peer sees it within the same simulation step.
bool connectPorts(RTC::PortService_ptr out, RTC::PortService_ptr in, const std::string& name) {
  RTC::ConnectorProfile profile;
  profile.name = CORBA::string_dup(name.c_str());
  profile.connector_id = CORBA::string_dup("");
  profile.ports.length(2);
  profile.ports[0] = RTC::PortService::_duplicate(out);
  profile.ports[1] = RTC::PortService::_duplicate(in);
  NVUtil::appendStringValue(profile.properties, "dataport.interface_type", "corba_cdr");
  NVUtil::appendStringValue(profile.properties, "dataport.dataflow_type", "push");
  NVUtil::appendStringValue(profile.properties, "dataport.subscription_type", "flush");
  return out->connect(profile) == RTC::RTC_OK;
}

// Keeps looking for the robot until it is bound and answers, or the time is
// up or a stop is asked for; then connects both ports. False on failure (told).
bool connectToRobot(RTC::Manager& manager, ArmController& controller, const std::string& nameServer,
                    const std::string& robot, double waitSeconds, std::string& robotPath) {
  robotPath = quillon::robotNamingPath(robot, hostName());
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<long long>(waitSeconds * 1000));
  std::string lastProblem = "not looked for";
  for (;;) {
    CORBA::Object_var object;
    try {
      RTC::CorbaNaming naming(manager.getORB(), nameServer.c_str());
      object = naming.resolve(robotPath.c_str());
      RTC::RTObject_var robot = RTC::RTObject::_narrow(object);
      if (CORBA::is_nil(robot)) {
        lastProblem = "it is not a component";
      } else {
        RTC::PortService_var robotOut = findPort(robot, "currentPosition");
        RTC::PortService_var robotIn = findPort(robot, "targetPosition");
        if (CORBA::is_nil(robotOut) || CORBA::is_nil(robotIn)) {
          std::cerr << "arm_controller: " << robotPath << " has no currentPosition and targetPosition ports\n";
          return false;
        }
        RTC::PortService_var ownIn = findPort(controller.getObjRef(), "currentPosition");
        RTC::PortService_var ownOut = findPort(controller.getObjRef(), "targetPosition");
        if (!connectPorts(robotOut, ownIn, "arm_controller.currentPosition") ||
            !connectPorts(ownOut, robotIn, "arm_controller.targetPosition")) {
          std::cerr << "arm_controller: " << robotPath << " refused a connection\n";
          return false;
        }
        std::cout << controller.getInstanceName() << ": connected to " << robotPath << std::endl;
        return true;
      }
    } catch (CosNaming::NamingContext::NotFound&) {
      lastProblem = "it is not bound";
      // An instance name not in this machine's context may be the robot of a
      // simulator on another machine.
      if (quillon::isInstanceName(robot) && robotPath == quillon::robotNamingPath(robot, hostName())) {
        std::string other;
        try {
          quillon::Naming naming(manager.getORB(), nameServer);
          other = quillon::pathOnOtherMachine(naming, robot, hostName());
        } catch (const quillon::Ambiguous& e) {
          std::cerr << "arm_controller: " << e.what() << "\n";
          return false;
        } catch (const quillon::PortError&) {
          // The naming service gone meanwhile: the next look-up tells.
        } catch (const CORBA::SystemException&) {
        }
        if (!other.empty()) {
          std::cout << controller.getInstanceName() << ": " << quillon::otherMachineNote(robot, hostName(), other)
                    << std::endl;
          robotPath = other;
          continue;
        }
      }
    } catch (CORBA::SystemException& e) {
      // Bound but out of reach: the robot's reference may publish an address
      // of the simulator's machine that this one cannot reach.
      const std::string why = quillon::explainUnreachable(object.in(), e, "the simulator's corba.endpoints");
      if (!why.empty()) {
        std::cerr << "arm_controller: " << robotPath << " is in the naming service at " << nameServer
                  << ", but " << why << "\n";
        return false;
      }
      lastProblem = std::string("CORBA error ") + e._name();
    } catch (CORBA::UserException& e) {
      lastProblem = std::string("naming error ") + e._name();
    } catch (std::bad_alloc&) {
      // The naming client could not reach the naming service.
      lastProblem = "no naming service answers";
    }
    if (stopRequested || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  std::cerr << "arm_controller: no robot " << robotPath << " in the naming service at " << nameServer << " ("
            << lastProblem << ")\n";
  return false;
}

// The ids of port's connections that other is part of.
std::vector<std::string> connectionsWith(RTC::PortService_ptr port, RTC::PortService_ptr other) {
  std::vector<std::string> ids;
  RTC::ConnectorProfileList_var profiles = port->get_connector_profiles();
  for (CORBA::ULong i = 0; i < profiles->length(); ++i)
    for (CORBA::ULong j = 0; j < profiles[i].ports.length(); ++j)
      if (!CORBA::is_nil(profiles[i].ports[j]) && profiles[i].ports[j]->_is_equivalent(other)) {
        ids.push_back(static_cast<const char*>(profiles[i].connector_id));
        break;
      }
  return ids;
}

// Keeps the two connections to the robot: a port whose push to the other
// failed (a link that went down for longer than a call) drops that
// connection for good, so a connection the robot's side no longer has is
// said once and made again once the robot answers. Looks from the robot's
// side, as a peer out of reach cannot tell this side that it dropped one.
class RobotLink {
 public:
  RobotLink(RTC::Manager& manager, ArmController& controller, const std::string& nameServer,
            const std::string& robotPath)
      : manager_(manager), controller_(controller), nameServer_(nameServer), robotPath_(robotPath) {}

  void check() {
    try {
      RTC::CorbaNaming naming(manager_.getORB(), nameServer_.c_str());
      CORBA::Object_var object = naming.resolve(robotPath_.c_str());
      RTC::RTObject_var robot = RTC::RTObject::_narrow(object);
      if (CORBA::is_nil(robot)) return;
      keep(robot, "currentPosition", true);
      keep(robot, "targetPosition", false);
    } catch (CORBA::SystemException&) {
      // Out of reach: looked at again at the next check.
    } catch (CORBA::UserException&) {
      // Not bound (the simulator restarting): the same.
    } catch (std::bad_alloc&) {
      // No naming service answers: the same.
    }
  }

 private:
  // robotOutward: the robot's port sends (currentPosition), else it receives.
  void keep(RTC::RTObject_ptr robot, const char* port, bool robotOutward) {
    RTC::PortService_var robotPort = findPort(robot, port);
    RTC::PortService_var own = findPort(controller_.getObjRef(), port);
    if (CORBA::is_nil(robotPort) || CORBA::is_nil(own)) return;
    const std::string name = controller_.getInstanceName();
    const std::string text = robotOutward ? robotPath_ + ":" + port + " to " + name + ":" + port
                                          : name + ":" + port + " to " + robotPath_ + ":" + port;
    bool& lost = robotOutward ? lostPosition_ : lostTarget_;
    // A push that failed drops the connection on the pushing side only: both
    // sides must still hold it.
    const std::vector<std::string> there = connectionsWith(robotPort, own);
    if (!there.empty() && !connectionsWith(own, robotPort).empty()) return;
    if (!lost) std::cout << name << ": the connection " << text << " is lost; connecting again" << std::endl;
    lost = true;
    // The halves left of the lost connection go first.
    for (const std::string& id : there) robotPort->disconnect(id.c_str());
    own->disconnect_all();
    const bool made = robotOutward ? connectPorts(robotPort, own, "arm_controller.currentPosition")
                                   : connectPorts(own, robotPort, "arm_controller.targetPosition");
    if (!made) return;
    lost = false;
    std::cout << name << ": connected " << text << " again" << std::endl;
  }

  RTC::Manager& manager_;
  ArmController& controller_;
  std::string nameServer_;
  std::string robotPath_;
  bool lostPosition_ = false;
  bool lostTarget_ = false;
};

// Waits until the manager has deleted the components that exited, so that
// the shutdown does not exit one again while it goes.
void waitForDeletions(RTC::Manager& manager) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!manager.getComponents().empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// How often the connections to the robot are looked at, and how long each
// call of the controller's may take unless the user chose a time-out (the
// project's default): a robot out of reach holds a push or a look that long,
// not until TCP gives up.
const std::chrono::seconds kLinkCheck(1);
const double kCallSeconds = 5.0;

int run(const quillon::ControllerOptions& options) {
  // The guard keeps the manager from shutting itself down when the
  // component exits, so that its one shutdown at the end is safe.
  quillon::ManagerGuard guard;
  // As the plug-in's: the samples it reads may be large (a user's image
  // port); corba.args or the user's environment may set another limit. No
  // thread runs yet, so setenv is safe.
  quillon::raiseOrbMessageLimit();
  quillon::presetCallTimeout(kCallSeconds);
  RTC::Manager* manager = quillon::ManagerGuard::init(options.managerArguments);
  manager->activateManager();
  ArmControllerInit(manager);
  guard.serve(*manager);

  struct sigaction action = {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  int status = 0;
  std::unique_ptr<RobotLink> link;
  RTC::RTObject_impl* created = manager->createComponent("ArmController");
  ArmController* controller = dynamic_cast<ArmController*>(created);
  if (controller == nullptr) {
    std::cerr << "arm_controller: cannot create the ArmController component\n";
    status = 1;
  } else {
    const std::string nameServer = quillon::firstNameServer(manager->getConfig().getProperty("corba.nameservers"));
    for (const std::string& path : controller->getNamingNames()) {
      std::cout << controller->getInstanceName() << ": registered as " << path << "\n"
                << controller->getInstanceName() << ": synchronise it with: quillon sync " << nameServer << "/"
                << path << "\n";
    }
    std::cout.flush();
    if (!options.robot.empty()) {
      std::string robotPath;
      if (connectToRobot(*manager, *controller, nameServer, options.robot, options.waitSeconds, robotPath))
        link.reset(new RobotLink(*manager, *controller, nameServer, robotPath));
      else
        status = 1;
    }
  }

  if (status == 0) {
    const std::string name = controller->getInstanceName();
    const auto start = std::chrono::steady_clock::now();
    auto nextCheck = start + kLinkCheck;
    while (!stopRequested && !armControllerFinalized() &&
           (options.runSeconds <= 0 ||
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < options.runSeconds)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (link && std::chrono::steady_clock::now() >= nextCheck) {
        link->check();
        nextCheck = std::chrono::steady_clock::now() + kLinkCheck;
      }
    }
    if (armControllerFinalized()) {
      std::cout << "arm_controller: " << name << " exited" << std::endl;
      waitForDeletions(*manager);
    }
    std::cout << "arm_controller: shutting down" << std::endl;
  }
  guard.shutdown();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const quillon::ControllerOptions options =
      quillon::parseControllerOptions(std::vector<std::string>(argv, argv + argc));
  if (options.help) {
    std::cout << quillon::controllerUsage();
    return 0;
  }
  if (!options.error.empty()) {
    std::cerr << "arm_controller: " << options.error << "\n" << quillon::controllerUsage();
    return 2;
  }
  try {
    return run(options);
  } catch (CORBA::Exception& e) {
    std::cerr << "arm_controller: CORBA error " << e._name() << "\n";
  } catch (std::exception& e) {
    std::cerr << "arm_controller: " << e.what() << "\n";
  }
  return 1;
}
