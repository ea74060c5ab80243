/*
 * Turns the paths bound in a naming service into component references, reads those components'
 * port profiles, and makes or ends a connection between two data ports. A path from componentPaths
 * goes to resolveComponent, its reference to componentPorts, and the port references found there
 * to connectorProfile, whose result connectPorts sends off. disconnectPorts needs the id of a
 * connector already made. Only Naming holds state, the address and the naming client; the rest are
 * free functions working on their arguments. CORBA system exceptions pass to the caller everywhere
 * except in disconnectPorts, which swallows them.
 */
#include "tools/PortSubscription.h"

#include <rtm/RTC.h>

#include <rtm/NVUtil.h>

#include <chrono>
#include <new>
#include <sstream>
#include <thread>

namespace quillon {
namespace {

// Components sit two levels down under the default naming format; a few
// more allow formats of the user's own, and bound any cycle of contexts.
const int kMaxDepth = 6;
// Bindings asked for in one call; a context with more hands out the rest through an iterator,
// again in chunks of this size.
const CORBA::ULong kListChunk = 256;

// Writes a name part as id.kind, so id "Arm0" with kind "rtc" gives "Arm0.rtc"; an empty kind adds
// no dot.
std::string componentText(const CosNaming::NameComponent& part) {
  std::string text(part.id.in());
  const std::string kind(part.kind.in());
  return kind.empty() ? text : text + "." + kind;
}

// Declared ahead because walk and addBindings call each other, once per level of nested contexts.
void addBindings(const CosNaming::BindingList& bindings, CosNaming::NamingContext_ptr context,
                 const std::string& prefix, int depth, std::vector<std::string>& paths);

// Appends to paths, depth first, the components below context. The context stays the caller's: it
// is neither duplicated nor released here. prefix is empty or ends in "/", so a part's text can be
// appended directly.
void walk(CosNaming::NamingContext_ptr context, const std::string& prefix, int depth,
          std::vector<std::string>& paths) {
  CosNaming::BindingList_var bindings;
  CosNaming::BindingIterator_var rest;
  context->list(kListChunk, bindings.out(), rest.out());
  addBindings(bindings.in(), context, prefix, depth, paths);
  // A nil iterator means the first chunk held everything.
  if (CORBA::is_nil(rest.in())) return;
  for (;;) {
    CosNaming::BindingList_var more;
    const bool any = rest->next_n(kListChunk, more.out());
    addBindings(more.in(), context, prefix, depth, paths);
    // The empty-chunk test ends the loop even if the service keeps answering that more is to come.
    if (!any || more->length() == 0) break;
  }
  // The iterator is an object in the naming service; dropping our reference alone would not remove
  // it there.
  rest->destroy();
}

void addBindings(const CosNaming::BindingList& bindings, CosNaming::NamingContext_ptr context,
                 const std::string& prefix, int depth, std::vector<std::string>& paths) {
  for (CORBA::ULong i = 0; i < bindings.length(); ++i) {
    const CosNaming::Binding& binding = bindings[i];
    if (binding.binding_name.length() != 1) continue;
    const CosNaming::NameComponent& part = binding.binding_name[0];
    const std::string text = prefix + componentText(part);
    if (binding.binding_type == CosNaming::ncontext) {
      // The starting context has depth 0, so contexts at depths 0 to 5 are listed; one found while
      // listing depth 5 gives 5 + 1 >= 6 and is not entered.
      if (depth + 1 >= kMaxDepth) continue;
      // The binding's name is relative to the context that listed it, so it is resolved there and
      // not from the root.
      CORBA::Object_var object = context->resolve(binding.binding_name);
      CosNaming::NamingContext_var inner = CosNaming::NamingContext::_narrow(object.in());
      if (!CORBA::is_nil(inner.in())) walk(inner.in(), text + "/", depth + 1, paths);
    } else if (std::string(part.kind.in()) == "rtc") {
      paths.push_back(text);
    }
  }
}

}  // namespace

Naming::Naming(CORBA::ORB_ptr orb, const std::string& address) : address_(address) {
  try {
    naming_.reset(new RTC::CorbaNaming(orb, address.c_str()));
  } catch (const std::bad_alloc&) {
    // The middleware reports every failure to reach the service this way.
    throw PortError("no naming service at " + address);
  }
}

RTC::RTObject_ptr Naming::resolveComponent(const std::string& path) {
  CORBA::Object_var object;
  const std::string where = " in the naming service at " + address_;
  try {
    object = naming_->resolve(path.c_str());
  } catch (const CosNaming::NamingContext::NotFound&) {
    // NotBound is itself a PortError, so a caller that wants to try again must catch NotBound
    // before PortError.
    throw NotBound("no component " + path + where);
  } catch (const CosNaming::NamingContext::CannotProceed&) {
    throw NotBound("no component " + path + where);
  } catch (const CosNaming::NamingContext::InvalidName&) {
    throw PortError("'" + path + "' is not a valid name");
  }
  RTC::RTObject_var rtc = RTC::RTObject::_narrow(object.in());
  if (CORBA::is_nil(rtc.in())) throw PortError(path + where + " is not a component");
  // Gives up the _var's ownership: the caller must release the reference, best by holding it in an
  // RTObject_var.
  return rtc._retn();
}

// The paths found keep the context as prefix, as in "pc.host_cxt/Arm0.rtc", so each can go to
// resolveComponent unchanged.
std::vector<std::string> Naming::componentPaths(const std::string& context) {
  std::vector<std::string> paths;
  if (context.empty()) {
    walk(naming_->getRootContext(), "", 0, paths);
    return paths;
  }
  CosNaming::NamingContext_var inner;
  try {
    CORBA::Object_var object = naming_->resolve(context.c_str());
    inner = CosNaming::NamingContext::_narrow(object.in());
  } catch (const CosNaming::NamingContext::NotFound&) {
  } catch (const CosNaming::NamingContext::CannotProceed&) {
  } catch (const CosNaming::NamingContext::InvalidName&) {
    // No such context: no component in it.
  }
  // inner is still nil after any of the exceptions above, and also when the path names something
  // other than a context; both give an empty list.
  if (!CORBA::is_nil(inner.in())) walk(inner.in(), context + "/", 0, paths);
  return paths;
}

// Lists in chunks as walk does, but looks at the root alone and enters no context.
std::vector<std::string> Naming::hostContexts() {
  std::vector<std::string> contexts;
  auto add = [&contexts](const CosNaming::BindingList& bindings) {
    for (CORBA::ULong i = 0; i < bindings.length(); ++i) {
      const CosNaming::Binding& binding = bindings[i];
      if (binding.binding_type != CosNaming::ncontext || binding.binding_name.length() != 1) continue;
      if (std::string(binding.binding_name[0].kind.in()) == "host_cxt")
        contexts.push_back(componentText(binding.binding_name[0]));
    }
  };
  // The naming client's own reference, not duplicated.
  CosNaming::NamingContext_ptr root = naming_->getRootContext();
  CosNaming::BindingList_var bindings;
  CosNaming::BindingIterator_var rest;
  root->list(kListChunk, bindings.out(), rest.out());
  add(bindings.in());
  if (CORBA::is_nil(rest.in())) return contexts;
  for (;;) {
    CosNaming::BindingList_var more;
    const bool any = rest->next_n(kListChunk, more.out());
    add(more.in());
    if (!any || more->length() == 0) break;
  }
  rest->destroy();
  return contexts;
}

// The dot is part of the comparison: "Arm0.out" names port "out", while "Arm0.layout" does not.
// The size test comes first because the subtraction is unsigned and would wrap for a port name as
// long as fullName or longer.
bool namesPort(const std::string& fullName, const std::string& port) {
  if (fullName == port) return true;
  return fullName.size() > port.size() &&
         fullName.compare(fullName.size() - port.size() - 1, std::string::npos, "." + port) == 0;
}

PortInfo portInfo(const RTC::PortProfile& profile) {
  PortInfo info;
  info.fullName = profile.name.in();
  // Cuts at the first dot: "Arm0.out" gives "out", and "Arm0.a.b" gives "a.b".
  const std::string::size_type dot = info.fullName.find('.');
  info.name = dot == std::string::npos ? info.fullName : info.fullName.substr(dot + 1);
  coil::Properties props = NVUtil::toProperties(profile.properties);
  // A type that matches none of the three leaves kind at Other and dataType empty.
  const std::string type = props.getProperty("port.port_type");
  if (type == "DataOutPort") {
    info.kind = PortKind::DataOut;
  } else if (type == "DataInPort") {
    info.kind = PortKind::DataIn;
  } else if (type == "CorbaPort") {
    info.kind = PortKind::Service;
  }
  if (info.kind == PortKind::DataIn || info.kind == PortKind::DataOut)
    info.dataType = props.getProperty("dataport.data_type");
  info.connections = profile.connector_profiles.length();
  return info;
}

// Makes one remote call for the list and one more per port; an exception from any port gives up
// the whole list.
std::vector<Port> componentPorts(RTC::RTObject_ptr rtc) {
  std::vector<Port> ports;
  RTC::PortServiceList_var refs = rtc->get_ports();
  for (CORBA::ULong i = 0; i < refs->length(); ++i) {
    RTC::PortProfile_var profile = refs[i]->get_port_profile();
    Port port;
    port.info = portInfo(profile.in());
    // refs releases its elements when it goes out of scope, so the Port needs a reference of its
    // own.
    port.ref = RTC::PortService::_duplicate(refs[i]);
    ports.push_back(port);
  }
  return ports;
}

RTC::ConnectorProfile connectorProfile(const std::string& name, RTC::PortService_ptr out,
                                       RTC::PortService_ptr in, const std::string& dataType,
                                       const Subscription& subscription) {
  RTC::ConnectorProfile profile;
  profile.name = CORBA::string_dup(name.c_str());
  profile.connector_id = CORBA::string_dup("");
  // The input port first: a port's notify_disconnect tells the next one in
  // the list before it unsubscribes itself, so the output port stops
  // pushing before the input port deletes the servant its samples arrive at
  // (1.1.2 crashes on a put still running in a servant deleted under it).
  profile.ports.length(2);
  // The sequence takes ownership of what is assigned to it; duplicating leaves the caller's
  // references valid.
  profile.ports[0] = RTC::PortService::_duplicate(in);
  profile.ports[1] = RTC::PortService::_duplicate(out);
  std::vector<std::pair<std::string, std::string>> properties;
  // Keeps keys unique, in order of first use. An empty value is dropped, so the key is left out,
  // or keeps the value it already had.
  auto set = [&properties](const std::string& key, const std::string& value) {
    if (value.empty()) return;
    for (auto& property : properties) {
      if (property.first == key) {
        property.second = value;
        return;
      }
    }
    properties.emplace_back(key, value);
  };
  set("dataport.interface_type", "corba_cdr");
  set("dataport.dataflow_type", "push");
  set("dataport.subscription_type", subscription.type);
  set("dataport.data_type", dataType);
  set("dataport.publisher.push_policy", subscription.pushPolicy);
  if (subscription.pushRate > 0) {
    // Streaming gives the short form, "10" for 10.0, where std::to_string would give "10.000000".
    std::ostringstream rate;
    rate << subscription.pushRate;
    set("dataport.publisher.push_rate", rate.str());
  }
  if (subscription.bufferLength > 0) set("dataport.buffer.length", std::to_string(subscription.bufferLength));
  set("dataport.buffer.write.full_policy", subscription.fullPolicy);
  set("dataport.buffer.read.empty_policy", subscription.emptyPolicy);
  // Must come after the settings above, since the later value wins: a user's
  // dataport.subscription_type=new replaces "flush" in place.
  for (const auto& property : subscription.properties) set(property.first, property.second);
  profile.properties.length(static_cast<CORBA::ULong>(properties.size()));
  for (CORBA::ULong i = 0; i < properties.size(); ++i) {
    profile.properties[i].name = CORBA::string_dup(properties[i].first.c_str());
    // Inserting a const char* stores a copy as a CORBA string, so the profile does not depend on
    // the local list.
    profile.properties[i].value <<= properties[i].second.c_str();
  }
  return profile;
}

RTC::ReturnCode_t connectPorts(RTC::ConnectorProfile& profile) {
  if (profile.ports.length() == 0 || CORBA::is_nil(profile.ports[0])) return RTC::BAD_PARAMETER;
  // connect takes the profile as an in-out argument and may replace its ports, so the target of
  // the call is held by a separate reference.
  RTC::PortService_var first = RTC::PortService::_duplicate(profile.ports[0]);
  return first->connect(profile);
}

void disconnectPorts(RTC::PortService_ptr out, RTC::PortService_ptr in, const std::string& connectorId) {
  // The output port is the last in the profile: its notify_disconnect tells
  // no other port and only unsubscribes its own side.
  try {
    out->notify_disconnect(connectorId.c_str());
  } catch (const CORBA::SystemException&) {
    // The peer went first: its side of the connection went with it.
  }
  // A fixed pause that blocks the calling thread, giving a put already under way time to end. It
  // is also taken when the output port did not answer.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The whole connection from this side: the output port no longer knows it.
  try {
    in->disconnect(connectorId.c_str());
  } catch (const CORBA::SystemException&) {
    // Deactivated already: nothing is left to undo.
  }
}

}  // namespace quillon
