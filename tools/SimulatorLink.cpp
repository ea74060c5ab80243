/*
 * Turns a component's naming path into a reference to its simulator service. linkSimulator
 * resolves the name and passes the component to obtainService, which activates it, finds its port,
 * connects just long enough to read the provider's IOR from the returned profile, and narrows that
 * IOR. Failures a step recognises become LinkError at once; CORBA exceptions that leave the steps
 * are turned into LinkError by linkSimulator. initClientOrb has to run first, as it creates the
 * ORB and sets the time-out that bounds these calls.
 */
#include "tools/SimulatorLink.h"

#include <rtm/RTC.h>

#include <rtm/CorbaNaming.h>

#include <omniORB4/omniORB.h>

#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "runtime/NamingProbe.h"
#include "runtime/PublishedAddress.h"
#include "tools/CallTimeout.h"

namespace quillon {
namespace {

const char* const kPortName = "simulatorPort";
// Begins with a dot, so that "port" and ".provided" can be put straight in front of it: the first
// gives "port.qlv::Simulator.Simulator".
const char* const kProviderSuffix = ".qlv::Simulator.Simulator";

bool endsWith(const std::string& text, const std::string& suffix) {
  // The size test also keeps the unsigned subtraction from wrapping when text is the shorter one.
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string silentNaming(const std::string& nameServer, const ClientTimeouts& timeouts) {
  return "the naming service at " + nameServer + " does not answer within " + secondsText(timeouts.call);
}

// The caller owns the reference returned. Time-outs of the naming service are worded here; other
// CORBA system exceptions pass on to linkSimulator.
RTC::RTObject_ptr resolveComponent(CORBA::ORB_ptr orb, const std::string& nameServer, const std::string& path,
                                   const ClientTimeouts& timeouts) {
  // Asked before CorbaNaming is built, so a server found silent ends the look-up here, with the
  // same words as a time-out during it.
  if (namingServiceSilent(orb, nameServer)) throw LinkError(silentNaming(nameServer, timeouts));
  CORBA::Object_var object;
  try {
    RTC::CorbaNaming naming(orb, nameServer.c_str());
    object = naming.resolve(path.c_str());
  } catch (const CORBA::TIMEOUT&) {
    throw LinkError(silentNaming(nameServer, timeouts));
  } catch (const std::bad_alloc&) {
    // bad_alloc is taken here as CorbaNaming's sign that it got no naming context, not as a
    // shortage of memory.
    throw LinkError("no naming service answers at " + nameServer);
  } catch (const CosNaming::NamingContext::NotFound&) {
    throw LinkError("no simulator is registered as " + path + " on the naming service at " +
                    nameServer);
  } catch (const CosNaming::NamingContext::InvalidName&) {
    throw LinkError("'" + path + "' is not a valid name");
  }
  // Stays outside the try: narrowing may call the component itself, and a time-out then has to
  // reach linkSimulator, which blames the simulator and not the naming service.
  RTC::RTObject_var rtc = RTC::RTObject::_narrow(object.in());
  if (CORBA::is_nil(rtc.in()))
    throw LinkError(path + " on " + nameServer + " is not a component");
  return rtc._retn();
}

// The provider is reachable only while DEDIRED is active; an activation takes
// effect at its context's next cycle. Other clients may activate or deactivate
// it meanwhile: an activation refused because DEDIRED is no longer inactive is
// not a failure, and one undone before this client saw it active is asked again.
void activate(RTC::RTObject_ptr rtc) {
  RTC::ExecutionContextList_var contexts = rtc->get_owned_contexts();
  if (contexts->length() == 0 || CORBA::is_nil(contexts[0]))
    throw LinkError("DEDIRED has no execution context");
  // The list keeps its own reference to contexts[0] and releases it, so the _var needs a
  // duplicate.
  RTC::ExecutionContext_var context = RTC::ExecutionContext::_duplicate(contexts[0]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    // Each pass reads the state before it acts, so a component that is already active gets no
    // activation call. RTC_OK only means that the request was taken; a later pass has to see
    // ACTIVE_STATE. A state other than the three tested just waits for the deadline.
    const RTC::LifeCycleState state = context->get_component_state(rtc);
    if (state == RTC::ACTIVE_STATE) return;
    if (state == RTC::ERROR_STATE) throw LinkError("DEDIRED is in its error state");
    if (state == RTC::INACTIVE_STATE) {
      const RTC::ReturnCode_t result = context->activate_component(rtc);
      if (result != RTC::RTC_OK && result != RTC::PRECONDITION_NOT_MET)
        throw LinkError("DEDIRED refused to be activated");
    }
    // Tested after the state, so at least one look and, if inactive, one activation happen. It
    // does not cut short a call in progress; the ORB's time-out does that.
    if (std::chrono::steady_clock::now() > deadline)
      throw LinkError("DEDIRED did not become active");
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

RTC::PortService_ptr findPort(RTC::RTObject_ptr rtc) {
  RTC::PortServiceList_var ports = rtc->get_ports();
  // The dot belongs to the suffix: "DEDIRED0.simulatorPort" matches, "mysimulatorPort" does not.
  // The bare name is compared separately.
  const std::string suffix = std::string(".") + kPortName;
  for (CORBA::ULong i = 0; i < ports->length(); ++i) {
    RTC::PortProfile_var profile = ports[i]->get_port_profile();
    std::string name = profile->name.in();
    if (name == kPortName || endsWith(name, suffix))
      return RTC::PortService::_duplicate(ports[i]);
  }
  throw LinkError(std::string("DEDIRED has no port ") + kPortName);
}

// Both the old-style key "port.<type>.<instance>" and the new-style
// "<owner>.port.<port>.provided.<type>.<instance>" carry the IOR.
std::string providerIor(const RTC::ConnectorProfile& profile) {
  const std::string oldKey = std::string("port") + kProviderSuffix;
  const std::string newSuffix = std::string(".provided") + kProviderSuffix;
  for (CORBA::ULong i = 0; i < profile.properties.length(); ++i) {
    std::string key = profile.properties[i].name.in();
    if (key != oldKey && !endsWith(key, newSuffix)) continue;
    const char* value = nullptr;
    // The extracted text still belongs to the profile's Any; returning it as std::string copies
    // it. A matching key whose value is not a string starting with "IOR:" is passed over and the
    // search goes on.
    if ((profile.properties[i].value >>= value) && std::strncmp(value, "IOR:", 4) == 0)
      return value;
  }
  throw LinkError("simulatorPort published no qlv::Simulator provider");
}

qlv::Simulator_ptr obtainService(CORBA::ORB_ptr orb, RTC::RTObject_ptr rtc, const ClientTimeouts& timeouts) {
  activate(rtc);
  RTC::PortService_var port = findPort(rtc);
  RTC::ConnectorProfile profile;
  profile.name = "quillon";
  // Left empty for the port to assign: connect passes the profile both ways, and the disconnect
  // calls below need the id it comes back with, as providerIor needs the properties.
  profile.connector_id = "";
  profile.ports.length(1);
  // The sequence element takes over this duplicate and releases it with the profile; port keeps
  // its own reference.
  profile.ports[0] = RTC::PortService::_duplicate(port.in());
  if (port->connect(profile) != RTC::RTC_OK) throw LinkError("simulatorPort refused the connection");
  // The IOR stays valid after the connector is gone; leave none behind.
  std::string ior;
  try {
    ior = providerIor(profile);
  } catch (const LinkError&) {
    port->disconnect(profile.connector_id.in());
    throw;
  }
  port->disconnect(profile.connector_id.in());
  CORBA::Object_var object = orb->string_to_object(ior.c_str());
  qlv::Simulator_var simulator = qlv::Simulator::_narrow(object.in());
  if (CORBA::is_nil(simulator.in())) throw LinkError("the provider is not a qlv::Simulator");
  // An operation waits for the simulator's thread: longer than a plain call.
  omniORB::setClientCallTimeout(simulator.in(), timeoutMilliseconds(timeouts.answer));
  return simulator._retn();
}

}  // namespace

CORBA::ORB_ptr initClientOrb(const char* programName, const ClientTimeouts& timeouts) {
  // Only the program name and the closing null are passed, so the ORB sees none of the tool's own
  // arguments.
  const char* options[] = {programName, nullptr};
  int argc = 1;
  CORBA::ORB_ptr orb = CORBA::ORB_init(argc, const_cast<char**>(options));
  // Without an object argument this sets the default for the ORB's calls; obtainService overrides
  // it for the simulator reference alone.
  omniORB::setClientCallTimeout(timeoutMilliseconds(timeouts.call));
  return orb;
}

qlv::Simulator_ptr linkSimulator(CORBA::ORB_ptr orb, const std::string& nameServer, const std::string& path,
                                 const ClientTimeouts& timeouts) {
  // Declared outside the try so that the handlers can still examine the component. It is nil if
  // resolveComponent threw.
  RTC::RTObject_var rtc;
  // A reference from the naming service that cannot be reached is most often
  // one that publishes an address of the simulator's that this machine has no
  // way to: say which.
  auto unreachable = [&](const CORBA::SystemException& e) {
    const std::string why = explainUnreachable(rtc.in(), e, "the simulator's corba.endpoints");
    return why.empty() ? std::string() : ": " + why;
  };
  // The handlers run from special to general, since TIMEOUT, TRANSIENT and OBJECT_NOT_EXIST are
  // all SystemExceptions and a general handler placed first would hide their messages. A LinkError
  // is no CORBA exception and passes through unchanged.
  try {
    rtc = resolveComponent(orb, nameServer, path, timeouts);
    return obtainService(orb, rtc.in(), timeouts);
  } catch (const CORBA::TIMEOUT& e) {
    throw LinkError("the simulator registered as " + path + " on " + nameServer + " does not answer within " +
                    secondsText(timeouts.call) + unreachable(e));
  } catch (const CORBA::TRANSIENT& e) {
    // The naming service answered the look-up: it is the component that is gone.
    throw LinkError("the simulator registered as " + path + " on " + nameServer + " does not answer" +
                    unreachable(e));
  } catch (const CORBA::OBJECT_NOT_EXIST&) {
    throw LinkError("the simulator registered as " + path + " no longer exists");
  } catch (const CORBA::SystemException& e) {
    throw LinkError(std::string("talking to the simulator failed (CORBA::") + e._name() + ")");
  } catch (const CORBA::Exception& e) {
    throw LinkError(std::string("talking to the simulator failed (") + e._name() + ")");
  }
}

}  // namespace quillon
