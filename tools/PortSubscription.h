#pragma once
// What the tools that watch or wire components share: finding components
// through a naming service, their ports and data types from the port
// profiles, and connecting two data ports with the connector profile a 1.1
// peer expects (interface type corba_cdr, data flow push, a subscription
// type, the data type and buffer settings).
#include <rtm/RTC.h>

#include <rtm/CorbaNaming.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/ComponentNames.h"

namespace quillon {

// A look-up or connection that failed; the text names the peer.
class PortError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Nothing is bound at the path (yet): a component that starts later may
// still register there.
class NotBound : public PortError {
 public:
  using PortError::PortError;
};

// A naming service, reached at the address a user gave (host[:port]).
class Naming {
 public:
  // PortError when no naming service answers there.
  Naming(CORBA::ORB_ptr orb, const std::string& address);
  const std::string& address() const { return address_; }

  // The component bound at path; NotBound when nothing is bound there,
  // PortError when no component is. CORBA system exceptions pass through.
  RTC::RTObject_ptr resolveComponent(const std::string& path);

  // The paths of every binding of kind "rtc" under the root context, or
  // under the context at the path `context` (nothing when there is none
  // there), walking naming contexts down to a few levels, in the service's
  // order.
  std::vector<std::string> componentPaths(const std::string& context = "");

  // The naming contexts of kind "host_cxt" at the root ("pc.host_cxt"), where
  // the middleware's default naming format binds each machine's components,
  // in the service's order.
  std::vector<std::string> hostContexts();

 private:
  std::string address_;
  std::unique_ptr<RTC::CorbaNaming> naming_;
};

enum class PortKind { DataIn, DataOut, Service, Other };

struct PortInfo {
  std::string name;      // without the owner's "<instance>." prefix
  std::string fullName;  // as in the profile
  PortKind kind = PortKind::Other;
  std::string dataType;  // the repository id a data port names, else empty
  CORBA::ULong connections = 0;
};

// What a port profile tells about the port.
PortInfo portInfo(const RTC::PortProfile& profile);

// Whether a profile's name "<instance>.<port>" (or a bare "<port>") names port.
bool namesPort(const std::string& fullName, const std::string& port);

struct Port {
  PortInfo info;
  RTC::PortService_var ref;
};

// Every port of the component, in its own order.
std::vector<Port> componentPorts(RTC::RTObject_ptr rtc);

// How samples travel from an output port to an input port. Empty texts and
// zero numbers leave the middleware's defaults.
struct Subscription {
  std::string type = "flush";  // flush | new | periodic
  std::string pushPolicy;      // all | fifo | skip | new (new and periodic)
  double pushRate = 0.0;       // Hz (periodic)
  long bufferLength = 0;
  std::string fullPolicy;   // overwrite | do_nothing | block (writing a full buffer)
  std::string emptyPolicy;  // readback | do_nothing | block (reading an empty one)
  // Given by the user (connect -p KEY=VALUE), in order: each replaces what
  // the fields above set under its key.
  std::vector<std::pair<std::string, std::string>> properties;
};

// The profile that connect() on one of the ports takes: ports [in, out], a
// new id, and every property as a string.
RTC::ConnectorProfile connectorProfile(const std::string& name, RTC::PortService_ptr out,
                                       RTC::PortService_ptr in, const std::string& dataType,
                                       const Subscription& subscription);

// Connects through the first port of the profile; the returned profile
// carries the connector's id. The middleware's answer: RTC_OK on success.
// CORBA system exceptions pass through.
RTC::ReturnCode_t connectPorts(RTC::ConnectorProfile& profile);

// Ends the connection between another component's output port and this
// program's input port: the output port's side first, then, once a put it
// may still be making has ended, the input port's. 1.1.2 crashes on a put
// still running in an input port's servant deleted under it. A peer that is
// gone or refuses is not an error, as nothing is left to undo then.
void disconnectPorts(RTC::PortService_ptr out, RTC::PortService_ptr in, const std::string& connectorId);

}  // namespace quillon
