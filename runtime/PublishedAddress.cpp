/*
 * Explains why a CORBA call could not connect, by testing the addresses that the object's
 * reference publishes. The reference is turned into its string form and decoded into host and port
 * pairs; each pair gets a TCP connect, and the outcomes become one sentence for the error message.
 * An empty string means that the address is not to blame or that nothing could be found out.
 * Independently of that path, the last functions list the machine's IPv4 interfaces and word a
 * warning for when several exist and no endpoint was configured. No state is kept between calls.
 */
#include "runtime/PublishedAddress.h"

#include <omniORB4/IIOP.h>
#include <omniORB4/cdrStream.h>
#include <omniORB4/minorCode.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <sstream>

namespace quillon {
namespace {

// Gives -1 for anything but a hex digit, which publishedEndpoints takes as a sign that the whole
// reference is malformed.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Keeps the order of first appearance and drops repeats, so an address named both in a profile and
// as an alternate is probed once.
void addEndpoint(std::vector<Endpoint>& endpoints, const char* host, unsigned port) {
  Endpoint endpoint{host == nullptr ? "" : host, port};
  for (const Endpoint& known : endpoints)
    if (known.host == endpoint.host && known.port == endpoint.port) return;
  endpoints.push_back(endpoint);
}

void addAlternates(std::vector<Endpoint>& endpoints, const IOP::MultipleComponentProfile& components) {
  for (CORBA::ULong i = 0; i < components.length(); ++i) {
    if (components[i].tag != IOP::TAG_ALTERNATE_IIOP_ADDRESS) continue;
    cdrEncapsulationStream stream(components[i].component_data.get_buffer(), components[i].component_data.length(), 1);
    IIOP::Address address;
    // Malformed component data throws a CORBA system exception here; publishedEndpoints catches it
    // and discards the whole result.
    address <<= stream;
    addEndpoint(endpoints, address.host, address.port);
  }
}

// Stream formatting drops trailing zeros: 2.0 becomes "2 s", where std::to_string would give
// "2.000000 s".
std::string secondsWords(double seconds) {
  std::ostringstream text;
  text << seconds << " s";
  return text.str();
}

// Only a time-out or a TRANSIENT can mean that no connection came about; any other system
// exception makes explainUnreachable return without probing.
bool isConnectFailure(const CORBA::SystemException& e) {
  if (CORBA::TIMEOUT::_downcast(&e) != nullptr) return true;
  if (CORBA::TRANSIENT::_downcast(&e) == nullptr) return false;
  // A connection that was made and then dropped says nothing about the address.
  return e.minor() != omni::TRANSIENT_ConnectionClosed;
}

}  // namespace

std::vector<Endpoint> publishedEndpoints(const std::string& ior) {
  std::vector<Endpoint> endpoints;
  // Six characters are the prefix and one octet. The prefix has an even length, so an odd total
  // means half an octet.
  if (ior.size() < 6 || ior.compare(0, 4, "IOR:") != 0 || ior.size() % 2 != 0) return endpoints;
  std::vector<CORBA::Octet> octets;
  octets.reserve((ior.size() - 4) / 2);
  for (std::string::size_type i = 4; i < ior.size(); i += 2) {
    const int high = hexDigit(ior[i]);
    const int low = hexDigit(ior[i + 1]);
    if (high < 0 || low < 0) return endpoints;
    // Two digits make one octet: "4f" gives 4 * 16 + 15 = 79.
    octets.push_back(static_cast<CORBA::Octet>(high * 16 + low));
  }
  try {
    // A stringified reference is an encapsulation: its byte order, then the
    // IOR.
    cdrEncapsulationStream stream(octets.data(), static_cast<CORBA::ULong>(octets.size()), 1);
    IOP::IOR decoded;
    decoded.type_id = IOP::IOR::unmarshaltype_id(stream);
    decoded.profiles <<= stream;
    for (CORBA::ULong i = 0; i < decoded.profiles.length(); ++i) {
      if (decoded.profiles[i].tag == IOP::TAG_INTERNET_IOP) {
        IIOP::ProfileBody body;
        IIOP::unmarshalProfile(decoded.profiles[i], body);
        addEndpoint(endpoints, body.address.host, body.address.port);
        addAlternates(endpoints, body.components);
      } else if (decoded.profiles[i].tag == IOP::TAG_MULTIPLE_COMPONENTS) {
        // An IIOP 1.0 profile carries no components: its alternates come apart.
        IOP::MultipleComponentProfile components;
        IIOP::unmarshalMultiComponentProfile(decoded.profiles[i], components);
        addAlternates(endpoints, components);
      }
    }
  } catch (const CORBA::SystemException&) {
    // Endpoints collected before the failure are dropped too, so callers get a complete list or
    // none.
    endpoints.clear();
  }
  return endpoints;
}

std::string endpointList(const std::vector<Endpoint>& endpoints) {
  std::string text;
  for (const Endpoint& endpoint : endpoints) {
    if (!text.empty()) text += ", ";
    text += endpoint.host + ":" + std::to_string(endpoint.port);
  }
  return text;
}

// Sets reach only for an open or a refused port; every other outcome leaves it at its default and
// is told by reason. The time-out bounds the connect alone, not the name lookup before it.
Probe probeEndpoint(const Endpoint& endpoint, double timeoutSeconds) {
  Probe probe;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int lookup = getaddrinfo(endpoint.host.c_str(), std::to_string(endpoint.port).c_str(), &hints, &found);
  if (lookup != 0) {
    probe.reason = gai_strerror(lookup);
    return probe;
  }
  // Non-blocking, so that connect returns at once with EINPROGRESS and poll can bound the wait.
  const int fd = socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    probe.reason = std::strerror(errno);
    freeaddrinfo(found);
    return probe;
  }
  int error = 0;
  if (connect(fd, found->ai_addr, found->ai_addrlen) != 0) {
    error = errno;
    if (error == EINPROGRESS) {
      pollfd waiting{fd, POLLOUT, 0};
      // Rounded up, so a tiny time-out still waits: 0.0005 s becomes 1 ms, not 0.
      const int milliseconds = static_cast<int>(std::ceil(timeoutSeconds * 1000.0));
      if (poll(&waiting, 1, milliseconds) == 1) {
        socklen_t length = sizeof(error);
        // The socket turns writable when the connect fails as well as when it succeeds. SO_ERROR
        // tells which, and replaces EINPROGRESS with 0 on success.
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
      } else {
        error = ETIMEDOUT;
        // Set here so that the general strerror text further down does not replace it.
        probe.reason = "no answer within " + secondsWords(timeoutSeconds);
      }
    }
  }
  close(fd);
  freeaddrinfo(found);
  if (error == 0) {
    probe.reach = Reach::Open;
  } else if (error == ECONNREFUSED) {
    probe.reach = Reach::Refused;
    probe.reason = std::strerror(error);
  } else if (probe.reason.empty()) {
    probe.reason = std::strerror(error);
  }
  return probe;
}

std::string reachExplanation(const std::vector<Endpoint>& endpoints, const std::vector<Probe>& probes,
                             const std::string& chooser) {
  if (endpoints.empty() || probes.size() != endpoints.size()) return "";
  std::vector<Endpoint> unreachable;
  std::string reasons;
  for (std::size_t i = 0; i < probes.size(); ++i) {
    // One address that accepts connections is enough to rule out this explanation.
    if (probes[i].reach == Reach::Open) return "";
    if (probes[i].reach == Reach::Refused) continue;
    unreachable.push_back(endpoints[i]);
    // Equal reasons are given once: two endpoints that both time out yield a single "no answer
    // within 2 s".
    if (reasons.find(probes[i].reason) == std::string::npos)
      reasons += (reasons.empty() ? "" : "; ") + probes[i].reason;
  }
  // Reached and refused: the process is gone, which its callers say already.
  if (unreachable.empty()) return "";
  return "its reference publishes " + endpointList(endpoints) + ", which this machine cannot reach (" + reasons +
         "); " + chooser + " chooses that address";
}

std::string explainUnreachable(CORBA::Object_ptr object, const CORBA::SystemException& e, const std::string& chooser) {
  if (!isConnectFailure(e) || CORBA::is_nil(object)) return "";
  try {
    // The process's ORB, already initialised: ORB_init hands it back.
    int argc = 0;
    CORBA::ORB_var orb = CORBA::ORB_init(argc, nullptr);
    CORBA::String_var ior = orb->object_to_string(object);
    const std::vector<Endpoint> endpoints = publishedEndpoints(ior.in());
    std::vector<Probe> probes;
    // Probes run one after another, up to 2 s of connecting each: three silent endpoints hold the
    // caller for about 6 s.
    for (const Endpoint& endpoint : endpoints) probes.push_back(probeEndpoint(endpoint, 2.0));
    return reachExplanation(endpoints, probes, chooser);
  } catch (const CORBA::Exception&) {
    return "";
  }
}

std::vector<std::string> networkInterfaces() {
  std::vector<std::string> interfaces;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return interfaces;
  for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    // An interface may have no address at all, so the pointer is tested before the family is read.
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
    if ((i->ifa_flags & IFF_UP) == 0 || (i->ifa_flags & IFF_LOOPBACK) != 0) continue;
    char address[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr, address, sizeof(address));
    // One entry per IPv4 address: an interface with two of them appears twice.
    interfaces.push_back(std::string(i->ifa_name) + " " + address);
  }
  freeifaddrs(list);
  return interfaces;
}

// Blank text counts as not set. The ORB arguments are compared in lower case, and as a substring,
// so longer options that begin with -ORBendPoint count as a choice too.
bool endpointsChosen(const std::string& endpoints, const std::string& endpoint, const std::string& orbArgs) {
  auto blank = [](const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
  };
  std::string args(orbArgs);
  std::transform(args.begin(), args.end(), args.begin(), [](unsigned char c) { return std::tolower(c); });
  return !blank(endpoints) || !blank(endpoint) || args.find("-orbendpoint") != std::string::npos;
}

std::string severalInterfacesLine(const std::vector<std::string>& interfaces, bool chosen,
                                  const std::vector<Endpoint>& published) {
  // With a single interface, or an address already chosen, there is nothing to warn about.
  if (chosen || interfaces.size() < 2) return "";
  std::string listed;
  for (const std::string& i : interfaces) listed += (listed.empty() ? "" : ", ") + i;
  return "this machine has several network interfaces (" + listed +
         ") and corba.endpoints is not set: the components publish " +
         (published.empty() ? std::string("the ORB's first one") : endpointList(published)) +
         "; peers that cannot reach that address cannot reach them (set "
         "corba.endpoints to the address they reach)";
}

}  // namespace quillon
