#include "runtime/SyncRTC.h"

#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/ExtendedDataTypesSkel.h>

#include <rtm/CorbaConsumer.h>
#include <rtm/CorbaNaming.h>
#include <rtm/Manager.h>

#include <exception>
#include <new>
#include <sstream>

#include "base/Output.h"
#include "runtime/ContextRelease.h"
#include "runtime/MiddlewareLine.h"
#include "runtime/NamingProbe.h"
#include "runtime/RTCHolder.h"
#include "runtime/ServiceComponent.h"

namespace quillon {

SyncTarget splitSyncTarget(const std::string& text) {
  SyncTarget target;
  std::string::size_type slash = text.find('/');
  if (slash == std::string::npos) {
    target.nameServer = text;
    return target;
  }
  target.nameServer = text.substr(0, slash);
  std::string rest = text.substr(slash + 1);
  target.path = rest.substr(0, rest.find_first_of("\r\n"));
  return target;
}

std::string nameNotFoundLine(const std::string& path, const std::string& nameServer, const std::string& restOfName) {
  const std::string missing = restOfName.empty() ? path : restOfName.substr(0, restOfName.find('/'));
  std::string line = " --- " + missing + " not found in the naming service at " + nameServer;
  if (missing != path) line += " (looking up " + path + ")";
  return line;
}

}  // namespace quillon

namespace {

void reportSilent(const std::string& peer) {
  quillon::printLine(" --- syncRTC failed: " + peer + " does not answer (CORBA::TIMEOUT)");
}

// A component that the plug-in already drives must not get a second context:
// its own service component would be deactivated at the next stop (and its
// service with it), a spawned component would run twice per tick, and so
// would one synchronised before, under this text or another that names it.
bool alreadyDriven(const std::string& text, RTC::RTObject_ptr rtc) {
  if (quillon::isServiceComponent(rtc)) {
    quillon::printLine(" --- RTC is this simulator's own service component. Not synchronised.");
    return true;
  }
  if (rtcHolder().find(text) != nullptr) {
    quillon::printLine(" --- RTCHolder already holds " + text + ". Not synchronised again.");
    return true;
  }
  const HolderEntry* held = rtcHolder().find(rtc);
  if (held == nullptr) return false;
  if (held->ownContext) {
    quillon::printLine(" --- RTC is the one spawned for " + held->name + ". Not synchronised.");
  } else {
    quillon::printLine(" --- RTC is already synchronised as " + held->name + ". Not synchronised again.");
  }
  return true;
}

// Every call below but the context's own goes to another process: peer names
// the one that is being called, for a call that times out.
int synchronize(const std::string& text, const quillon::SyncTarget& target, std::string& peer) {
  RTC::Manager& manager = RTC::Manager::instance();
  peer = "name server " + target.nameServer;
  if (quillon::namingServiceSilent(manager.getORB(), target.nameServer)) {
    reportSilent(peer);
    return -1;
  }
  RTC::CorbaNaming naming(manager.getORB(), target.nameServer.c_str());

  CORBA::Object_var object;
  try {
    object = naming.resolve(target.path.c_str());
  } catch (const CosNaming::NamingContext::NotFound& e) {
    quillon::printLine(" --- Name resolve failed");
    CORBA::String_var rest;
    try {
      rest = naming.toString(e.rest_of_name);
    } catch (...) {
      // No rest given: the whole path is named.
    }
    quillon::printLine(
        quillon::nameNotFoundLine(target.path, target.nameServer, rest.in() != nullptr ? rest.in() : ""));
    return -1;
  }
  if (CORBA::is_nil(object)) {
    quillon::printLine(" --- resolve failed");
    return -1;
  }
  peer = "RTC " + target.path;

  RTC::CorbaConsumer<RTC::RTObject> rtc;
  if (!rtc.setObject(object)) {
    quillon::printLine(" --- resolved object is not an RT component");
    return -1;
  }
  if (alreadyDriven(text, rtc._ptr())) return -1;

  RTC::ExecutionContextList_var contexts = rtc->get_owned_contexts();
  if (contexts->length() == 0 || CORBA::is_nil(contexts[0])) {
    quillon::printLine(" --- RTC owns no ExecutionContext");
    return -1;
  }
  CORBA::Double rate = contexts[0]->get_rate();
  std::ostringstream rateLine;
  rateLine << " --- EC[0]'s rate = " << rate;
  quillon::printLine(rateLine.str());

  quillon::printLine(" --- Creating SynchExtTriggerEC");
  // Released on every way out before the holder is given it, by the holder
  // after.
  quillon::OwnedContext context(manager.createContext("SynchExtTriggerEC"));
  if (!context) {
    quillon::printLine(" --- createContext failed");
    return -1;
  }
  RTC::ExecutionContextService_var service = quillon::referenceOf(context.get());
  service->set_rate(rate);

  quillon::printLine(" --- Add Component to ExecutionContext.");
  if (service->add_component(rtc._ptr()) != RTC::RTC_OK) {
    quillon::printLine(" --- addComponent failed.");
    return -1;
  }

  quillon::printLine(" --- Starting ExecutionContext.");
  service->start();

  if (!rtcHolder().add(rtc._ptr(), text, std::move(context))) {
    quillon::printLine(" --- RTCHolder refused it; its ExecutionContext is released.");
    return -1;
  }
  return 0;
}

}  // namespace

int syncRTC(const std::string& text) {
  // The name server or the component may be unreachable, the name ill-formed
  // or the component gone: every such failure ends the request as a failure.
  std::string peer;
  try {
    quillon::printLine(" -- syncRTC to " + text);
    quillon::SyncTarget target = quillon::splitSyncTarget(text);
    quillon::printLine(" --- NameServer : " + target.nameServer);
    quillon::printLine(" --- RTC        : " + target.path);
    return synchronize(text, target, peer);
  } catch (const CORBA::TIMEOUT&) {
    reportSilent(peer);
  } catch (const CORBA::SystemException& e) {
    quillon::printLine(std::string(" --- syncRTC failed: CORBA::") + e._name());
  } catch (const CORBA::Exception& e) {
    quillon::printLine(std::string(" --- syncRTC failed: ") + e._name());
  } catch (const std::bad_alloc&) {
    // The naming client reports an unreachable name server this way.
    quillon::printLine(" --- syncRTC failed: name server not reachable");
  } catch (const std::exception& e) {
    quillon::printLine(std::string(" --- syncRTC failed: ") + e.what());
  } catch (...) {
    quillon::printLine(" --- syncRTC failed.");
  }
  return -1;
}
