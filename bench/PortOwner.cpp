/*
 * Gives a set of data ports an owning component and supplies the connector profile and property
 * lookup used when connecting them. createPortOwner parks the ports in a file-level variable,
 * because the factory signature has no room for them; the component's constructor then takes them
 * over and onInitialize registers them. That variable is shared and unlocked, so owners must be
 * created from one thread at a time.
 */
#include "bench/PortOwner.h"

#include <rtm/RTC.h>
#include <rtm/DataFlowComponentBase.h>

namespace qbench {

namespace {

// Handed from createPortOwner to the constructor the factory calls.
std::vector<std::unique_ptr<OwnedPort>> pending;

class PortOwnerRTC : public RTC::DataFlowComponentBase {
 public:
  explicit PortOwnerRTC(RTC::Manager* manager) : RTC::DataFlowComponentBase(manager), ports_(std::move(pending)) {}
  RTC::ReturnCode_t onInitialize() override {
    for (std::unique_ptr<OwnedPort>& port : ports_) {
      if (port->inPort() != nullptr) addInPort(port->name().c_str(), *port->inPort());
      if (port->outPort() != nullptr) addOutPort(port->name().c_str(), *port->outPort());
    }
    return RTC::RTC_OK;
  }

 private:
  std::vector<std::unique_ptr<OwnedPort>> ports_;
};

void addString(SDOPackage::NVList& properties, const char* name, const char* value) {
  // Growing the sequence by one keeps the existing entries; the old length is the index of the new
  // one.
  const CORBA::ULong at = properties.length();
  properties.length(at + 1);
  // The sequence element takes ownership of the string it is given and frees it later, hence the
  // copy.
  properties[at].name = CORBA::string_dup(name);
  properties[at].value <<= value;
}

RTC::RtcBase* createOwner(RTC::Manager* manager) { return new PortOwnerRTC(manager); }
void deleteOwner(RTC::RtcBase* rtc) { delete rtc; }

// Name and value pairs, closed by the empty string that ends the list.
const char* ownerSpec[] = {"implementation_id", "BenchPorts", "type_name", "BenchPorts", "description",
                           "ports of a benchmark", "version", "1.0", "vendor", "quillon", "category", "bench",
                           "activity_type", "PERIODIC", "kind", "DataFlowComponent", "max_instance", "0",
                           "language", "C++", "lang_type", "compile", ""};

}  // namespace

RTC::PortService_ptr OwnedPort::reference() {
  return inPort() != nullptr ? inPort()->getPortRef() : outPort()->getPortRef();
}

RTC::RTObject_impl* createPortOwner(RTC::Manager& manager, std::vector<std::unique_ptr<OwnedPort>> ports) {
  static bool registered = false;
  if (!registered) {
    coil::Properties profile(ownerSpec);
    // A refused registration leaves the flag false, so the next call tries again.
    registered = manager.registerFactory(profile, createOwner, deleteOwner);
  }
  pending = std::move(ports);
  RTC::RTObject_impl* owner = manager.createComponent("BenchPorts");
  // Empty already if the constructor ran; otherwise this destroys the ports that no component
  // took.
  pending.clear();
  return owner;
}

RTC::ConnectorProfile flushConnector(RTC::PortService_ptr out, RTC::PortService_ptr in) {
  RTC::ConnectorProfile profile;
  profile.name = CORBA::string_dup("bench");
  profile.connector_id = CORBA::string_dup("");
  profile.ports.length(2);
  // The profile releases its references when it is destroyed, so it gets duplicates and the
  // caller's own stay valid.
  profile.ports[0] = RTC::PortService::_duplicate(out);
  profile.ports[1] = RTC::PortService::_duplicate(in);
  addString(profile.properties, "dataport.interface_type", "corba_cdr");
  addString(profile.properties, "dataport.dataflow_type", "push");
  addString(profile.properties, "dataport.subscription_type", "flush");
  return profile;
}

std::string stringProperty(const SDOPackage::NVList& properties, const char* name) {
  for (CORBA::ULong i = 0; i < properties.length(); ++i) {
    const char* value = nullptr;
    // An entry whose value is not a string fails the extraction and is passed over. The extracted
    // pointer still belongs to the property; returning it copies the text.
    if (std::string(properties[i].name) == name && (properties[i].value >>= value)) return value;
  }
  return std::string();
}

}  // namespace qbench
