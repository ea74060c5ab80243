#pragma once
// Data ports of a benchmark process, owned by a component of its own as any
// component's ports are: made first, handed to the component at its
// creation, added at its initialisation and gone with it; and the connector
// the benchmarks connect them with.
#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>

#include <rtm/InPortBase.h>
#include <rtm/Manager.h>
#include <rtm/OutPortBase.h>
#include <rtm/RTObject.h>

#include <memory>
#include <string>
#include <vector>

namespace qbench {

class OwnedPort {
 public:
  virtual ~OwnedPort() {}
  virtual const std::string& name() const = 0;
  // One of the two is not null.
  virtual RTC::InPortBase* inPort() { return nullptr; }
  virtual RTC::OutPortBase* outPort() { return nullptr; }
  RTC::PortService_ptr reference();  // not duplicated
};

// Creates a component that owns ports (its instance name is
// "BenchPorts<n>"); null when the manager refuses. Its exit() ends the ports.
RTC::RTObject_impl* createPortOwner(RTC::Manager& manager, std::vector<std::unique_ptr<OwnedPort>> ports);

// A push connector with the flush subscription between two data ports.
RTC::ConnectorProfile flushConnector(RTC::PortService_ptr out, RTC::PortService_ptr in);

// The value of a string property; "" when absent.
std::string stringProperty(const SDOPackage::NVList& properties, const char* name);

}  // namespace qbench
