#include "runtime/SyncRTC.h"

#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/ExtendedDataTypesSkel.h>

#include <rtm/CorbaConsumer.h>
#include <rtm/CorbaNaming.h>
#include <rtm/Manager.h>

#include <exception>
#include <iostream>
#include <new>

#include "runtime/RTCHolder.h"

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

}  // namespace quillon

namespace {

int synchronize(const std::string& text, const quillon::SyncTarget& target) {
  RTC::Manager& manager = RTC::Manager::instance();
  RTC::CorbaNaming naming(manager.getORB(), target.nameServer.c_str());

  CORBA::Object_var object;
  try {
    object = naming.resolve(target.path.c_str());
  } catch (const CosNaming::NamingContext::NotFound&) {
    std::cout << " --- Name resolve failed" << std::endl;
    return -1;
  }
  if (CORBA::is_nil(object)) {
    std::cout << " --- resolve failed" << std::endl;
    return -1;
  }

  RTC::CorbaConsumer<RTC::RTObject> rtc;
  if (!rtc.setObject(object)) {
    std::cout << " --- resolved object is not an RT component" << std::endl;
    return -1;
  }

  RTC::ExecutionContextList_var contexts = rtc->get_owned_contexts();
  if (contexts->length() == 0 || CORBA::is_nil(contexts[0])) {
    std::cout << " --- RTC owns no ExecutionContext" << std::endl;
    return -1;
  }
  CORBA::Double rate = contexts[0]->get_rate();
  std::cout << " --- EC[0]'s rate = " << rate << std::endl;

  std::cout << " --- Creating SynchExtTriggerEC" << std::endl;
  RTC::ExecutionContextBase* context = manager.createContext("SynchExtTriggerEC");
  if (context == nullptr) {
    std::cout << " --- createContext failed" << std::endl;
    return -1;
  }
  context->set_rate(rate);

  std::cout << " --- Add Component to ExecutionContext." << std::endl;
  if (context->add_component(rtc._ptr()) != RTC::RTC_OK) {
    std::cout << " --- addComponent failed." << std::endl;
    return -1;
  }

  std::cout << " --- Starting ExecutionContext." << std::endl;
  context->start();

  rtcHolder().add(rtc._ptr(), text, context);
  return 0;
}

}  // namespace

int syncRTC(const std::string& text) {
  std::cout << " -- syncRTC to " << text << std::endl;
  quillon::SyncTarget target = quillon::splitSyncTarget(text);
  std::cout << " --- NameServer : " << target.nameServer << std::endl;
  std::cout << " --- RTC        : " << target.path << std::endl;
  // The name server or the component may be unreachable, the name ill-formed
  // or the component gone: every such failure ends the request as a failure.
  try {
    return synchronize(text, target);
  } catch (const CORBA::SystemException& e) {
    std::cout << " --- syncRTC failed: CORBA::" << e._name() << std::endl;
  } catch (const CORBA::Exception& e) {
    std::cout << " --- syncRTC failed: " << e._name() << std::endl;
  } catch (const std::bad_alloc&) {
    // The naming client reports an unreachable name server this way.
    std::cout << " --- syncRTC failed: name server not reachable" << std::endl;
  } catch (const std::exception& e) {
    std::cout << " --- syncRTC failed: " << e.what() << std::endl;
  }
  return -1;
}
