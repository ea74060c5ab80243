#pragma once
// In-process drive of the component types: one middleware manager per test
// process, components created from spawn-like strings, ticked through their
// externally triggered context, their outputs read through real port
// connections; the host is tests/support/FakeHost.h.
#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/ExtendedDataTypesSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>
#include <rtm/Manager.h>
#include <rtm/DataFlowComponentBase.h>
#include <rtm/DataInPort.h>
#include <rtm/DataOutPort.h>

#include <sstream>
#include <string>
#include <vector>

namespace ctest {

// The manager, initialised once (loopback ORB, no naming) with every
// component type of this area registered through its <Type>Init.
RTC::Manager& manager();

// A component created by the manager from a spawn-like string.
class Driven {
 public:
  explicit Driven(const std::string& argument);
  ~Driven();  // exits the component
  Driven(const Driven&) = delete;
  Driven& operator=(const Driven&) = delete;

  bool created() const { return rtc_ != 0; }
  RTC::RTObject_impl* rtc() const { return rtc_; }
  // The component's port whose name ends in "." + name; nil if none.
  RTC::PortService_var port(const std::string& name) const;
  RTC::ReturnCode_t activate();
  // Asks the context to take the component out of the error state; done at
  // the next tick.
  RTC::ReturnCode_t reset();
  // Deactivation as a single-threaded host sees it: the request times out
  // (the context is ticked by nobody meanwhile) and onDeactivated comes with
  // the next tick, which this call makes.
  void deactivate();
  void tick();
  RTC::LifeCycleState state();
  // Sets one parameter of the "default" configuration set and activates the
  // set through the component's SDO configuration, as a tool does; false if
  // the component refuses either step.
  bool configure(const char* name, const char* value);

 private:
  RTC::RTObject_impl* rtc_;
  OpenRTM::ExtTrigExecutionContextService_var context_;
};

// Standard output captured for its lifetime, then passed on to the stream
// it replaced (an enclosing capture sees it too).
class CapturedOutput {
 public:
  CapturedOutput();
  ~CapturedOutput();
  std::string text() const { return buffer_.str(); }

 private:
  std::ostringstream buffer_;
  std::streambuf* previous_;
};

// How long a buffer a connection asks the receiving port for.
enum class BufferLength {
  Burst,       // long enough for every sample of a burst of host steps
  PortsOwn,    // names none, as most tools: the port keeps its buffer
};

// Connects `out` to `in` (push, flush: a write is delivered before it returns).
bool connectPorts(RTC::PortService_ptr out, RTC::PortService_ptr in, BufferLength length = BufferLength::Burst);

// A test-side input port connected to a component's output port.
template <class T>
class Probe {
 public:
  Probe(const char* name, RTC::PortService_ptr source) : port_(name, value_) {
    coil::Properties properties;
    port_.init(properties);
    connected_ = connectPorts(source, port_.getPortRef());
  }
  bool connected() const { return connected_; }
  // Ends its connections from this side, so that a component that goes later
  // calls nothing on this port any more.
  void disconnect() { port_.disconnect_all(); }
  // Every sample waiting, oldest first.
  std::vector<T> take() {
    std::vector<T> samples;
    while (port_.isNew()) {
      port_.read();
      samples.push_back(value_);
    }
    return samples;
  }

 private:
  T value_;
  RTC::InPort<T> port_;
  bool connected_ = false;
};

// A test-side output port connected to a component's input port.
template <class T>
class Feeder {
 public:
  Feeder(const char* name, RTC::PortService_ptr target, BufferLength length = BufferLength::Burst)
      : port_(name, value_) {
    coil::Properties properties;
    port_.init(properties);
    connected_ = connectPorts(port_.getPortRef(), target, length);
  }
  bool connected() const { return connected_; }
  bool write(T& value) { return port_.write(value); }

 private:
  T value_;
  RTC::OutPort<T> port_;
  bool connected_ = false;
};

RTC::TimedDoubleSeq doubles(const std::vector<double>& values);
std::vector<double> values(const RTC::TimedDoubleSeq& sample);

}  // namespace ctest
