#include "runtime/ManagerGuard.h"

#include <rtm/RTC.h>
#include <rtm/CorbaNaming.h>
#include <rtm/RTObject.h>

#include <exception>

#include "runtime/MiddlewareLine.h"

namespace quillon {

namespace {

std::string nameText(const CosNaming::Name& name) {
  std::string text;
  for (CORBA::ULong i = 0; i < name.length(); ++i) {
    if (i > 0) text += "/";
    text += static_cast<const char*>(name[i].id);
    const std::string kind(static_cast<const char*>(name[i].kind));
    if (!kind.empty()) text += "." + kind;
  }
  return text;
}

// The names the components were bound under; each component's own list is
// emptied. shutdown() exits the components and unbinds these names itself,
// while its timer deletes the exited components and unbinds their listed
// names again, catching nothing there: a name already gone or a naming
// service that does not answer would end the process on the timer's thread.
std::vector<std::string> takeNamesOf(RTC::Manager& manager) {
  std::vector<std::string> names;
  for (RTC::RTObject_impl* component : manager.getComponents()) {
    for (const std::string& name : component->getNamingNames()) {
      if (!name.empty()) names.push_back(name);
    }
    component->getProperties().setProperty("naming.names", "");
  }
  return names;
}

std::string firstOf(const std::vector<std::string>& names) { return names.empty() ? "a name" : names.front(); }

// What the manager's shutdown() left undone once an unbind threw: the
// servants stop serving and the ORB ends, so the guard's thread leaves run().
void endOrb(RTC::Manager& manager) {
  try {
    PortableServer::POAManager_var poaManager = PortableServer::POAManager::_duplicate(manager.getPOAManager());
    if (!CORBA::is_nil(poaManager.in())) poaManager->deactivate(false, true);
  } catch (...) {
    // Deactivated already, or shut down with the ORB: nothing left to stop.
  }
  try {
    PortableServer::POA_var poa = PortableServer::POA::_duplicate(manager.getPOA());
    if (!CORBA::is_nil(poa.in())) poa->destroy(false, true);
  } catch (...) {
    // Destroyed already.
  }
  try {
    CORBA::ORB_ptr orb = manager.getORB();
    if (!CORBA::is_nil(orb)) orb->shutdown(true);
  } catch (...) {
    // Shut down already.
  }
}

}  // namespace

std::vector<std::string> ownShutdownOptions() {
  return {"-o", "manager.shutdown_on_nortcs:NO", "-o", "manager.shutdown_auto:NO"};
}

void serveThenJoin(CORBA::ORB_ptr orb, RTC::Manager& manager) {
  try {
    orb->run();
  } catch (...) {
    // BAD_INV_ORDER: the ORB was shut down before run(); shutdown() still
    // waits for the join below.
  }
  manager.join();
}

std::string unboundName(const std::vector<std::string>& names, const std::string& restOfName) {
  if (!restOfName.empty()) {
    for (const std::string& name : names) {
      if (name.size() < restOfName.size()) continue;
      const std::string::size_type at = name.size() - restOfName.size();
      if (name.compare(at, std::string::npos, restOfName) == 0 && (at == 0 || name[at - 1] == '/')) return name;
    }
  }
  return firstOf(names);
}

std::string unbindFailureLine(const std::string& name, const std::string& nameServers, const std::string& why) {
  return "the manager's shutdown could not unbind " + name + " on corba.nameservers (" + nameServers +
         "): " + why + "; its ORB was shut down without it.";
}

ManagerGuard::~ManagerGuard() {
  try {
    shutdown();
  } catch (...) {
    // Nothing can be done about a failed shutdown at this point.
  }
}

RTC::Manager* ManagerGuard::init(std::vector<std::string> args) {
  const std::vector<std::string> options = ownShutdownOptions();
  args.insert(args.end(), options.begin(), options.end());
  const std::vector<std::string> lineOptions = lineManagerOptions(args);
  args.insert(args.end(), lineOptions.begin(), lineOptions.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(&arg[0]);
  argv.push_back(nullptr);
  return RTC::Manager::init(static_cast<int>(args.size()), argv.data());
}

void ManagerGuard::serve(RTC::Manager& manager) {
  manager_ = &manager;
  serveManager(manager, thread_);
}

std::string ManagerGuard::shutdown() {
  if (manager_ == nullptr) return std::string();
  RTC::Manager& manager = *manager_;
  const std::vector<std::string> names = takeNamesOf(manager);
  const std::string nameServers = manager.getConfig().getProperty("corba.nameservers");
  std::string failure;
  try {
    endManager(manager);
  } catch (const CosNaming::NamingContext::NotFound& e) {
    failure = unbindFailureLine(unboundName(names, nameText(e.rest_of_name)), nameServers,
                                "CosNaming::NamingContext::NotFound (someone else removed it)");
  } catch (const CORBA::TRANSIENT&) {
    failure = unbindFailureLine(firstOf(names), nameServers, "CORBA::TRANSIENT (the naming service is not reachable)");
  } catch (const CORBA::COMM_FAILURE&) {
    failure =
        unbindFailureLine(firstOf(names), nameServers, "CORBA::COMM_FAILURE (the naming service is not reachable)");
  } catch (const CORBA::TIMEOUT&) {
    failure = unbindFailureLine(firstOf(names), nameServers,
                                "CORBA::TIMEOUT (the naming service did not answer within the call time-out)");
  } catch (const CORBA::Exception& e) {
    failure = unbindFailureLine(firstOf(names), nameServers, std::string("CORBA::") + e._name());
  } catch (const std::exception& e) {
    failure = unbindFailureLine(firstOf(names), nameServers, e.what());
  } catch (...) {
    failure = unbindFailureLine(firstOf(names), nameServers, "an unknown exception");
  }
  if (!failure.empty() && managerOutlivesItsEnd()) {
    endOrb(manager);
    // The guard's thread, out of run(), waits in join() for a second joiner,
    // which the manager's shutdown() no longer is.
    manager.join();
  }
  if (thread_.joinable()) thread_.join();
  manager_ = nullptr;
  return failure;
}

}  // namespace quillon
