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
#include <string>
#include <thread>
#include <vector>

#include "examples/arm_controller/ArmController.h"
#include "examples/arm_controller/ControllerLogic.h"
#include "runtime/ManagerGuard.h"
#include "runtime/OrbMessageLimit.h"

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
                    const std::string& robotPath, double waitSeconds) {
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<long long>(waitSeconds * 1000));
  std::string lastProblem = "not looked for";
  for (;;) {
    try {
      RTC::CorbaNaming naming(manager.getORB(), nameServer.c_str());
      CORBA::Object_var object = naming.resolve(robotPath.c_str());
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
    } catch (CORBA::SystemException& e) {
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

// Waits until the manager has deleted the components that exited, so that
// the shutdown does not exit one again while it goes.
void waitForDeletions(RTC::Manager& manager) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!manager.getComponents().empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

int run(const quillon::ControllerOptions& options) {
  // The guard keeps the manager from shutting itself down when the
  // component exits, so that its one shutdown at the end is safe.
  quillon::ManagerGuard guard;
  // As the plug-in's: the samples it reads may be large (a user's image
  // port); corba.args or the user's environment may set another limit. No
  // thread runs yet, so setenv is safe.
  quillon::raiseOrbMessageLimit();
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
    if (!options.robot.empty() &&
        !connectToRobot(*manager, *controller, nameServer, quillon::robotNamingPath(options.robot, hostName()),
                        options.waitSeconds))
      status = 1;
  }

  if (status == 0) {
    const std::string name = controller->getInstanceName();
    const auto start = std::chrono::steady_clock::now();
    while (!stopRequested && !armControllerFinalized() &&
           (options.runSeconds <= 0 ||
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < options.runSeconds))
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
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
