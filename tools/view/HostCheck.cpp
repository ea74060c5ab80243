/*
 * Decides whether a request's Host header names this server, and tells the user which names do.
 * allowedHostNames gathers the names in one form: lower case, without brackets or duplicates.
 * allowedHost splits a header into name and port and brings the name to the same form, so plain
 * string comparison is enough. reachLine prints the same list, with brackets put back around IPv6
 * addresses.
 */
#include "tools/view/HostCheck.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace quillon {
namespace {

std::string lower(std::string text) {
  // Taken as unsigned char because tolower is undefined for negative values, which a plain char
  // above 127 can be.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

bool loopback4(const in_addr& a) { return (ntohl(a.s_addr) >> 24) == 127; }

bool loopback6(const in6_addr& a) {
  if (IN6_IS_ADDR_LOOPBACK(&a)) return true;
  if (!IN6_IS_ADDR_V4MAPPED(&a)) return false;
  in_addr v4;
  std::memcpy(&v4, a.s6_addr + 12, sizeof v4);
  return loopback4(v4);
}

bool wildcard(const std::string& address) { return address == "0.0.0.0" || address == "::" || address.empty(); }

// The address without the brackets of an IPv6 literal.
std::string bare(const std::string& name) {
  return name.size() > 1 && name.front() == '[' && name.back() == ']' ? name.substr(1, name.size() - 2) : name;
}

void add(std::vector<std::string>& names, const std::string& name) {
  const std::string n = lower(bare(name));
  if (!n.empty() && std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
}

}  // namespace

bool loopbackLiteral(const std::string& address) {
  const std::string a = bare(address);
  in_addr v4;
  // inet_pton parses numeric addresses only and looks nothing up, so "localhost" gives false here;
  // it is accepted through the list of names instead.
  if (inet_pton(AF_INET, a.c_str(), &v4) == 1) return loopback4(v4);
  in6_addr v6;
  if (inet_pton(AF_INET6, a.c_str(), &v6) == 1) return loopback6(v6);
  return false;
}

bool loopbackAddress(const sockaddr* address) {
  if (address->sa_family == AF_INET) return loopback4(reinterpret_cast<const sockaddr_in*>(address)->sin_addr);
  if (address->sa_family == AF_INET6) return loopback6(reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
  return false;
}

std::vector<std::string> allowedHostNames(const std::string& boundAddress, bool loopback,
                                          const std::vector<std::string>& extra) {
  std::vector<std::string> names;
  for (const char* name : {"localhost", "127.0.0.1", "::1"}) add(names, name);
  if (!wildcard(boundAddress)) add(names, boundAddress);
  // Bound to loopback, the server needs no more than the names above and those in extra. Otherwise
  // the host name and the address of each interface that is up are added too.
  if (!loopback) {
    char host[256] = {0};
    // One byte less than the zeroed buffer, so a name cut short still ends in a null.
    if (gethostname(host, sizeof host - 1) == 0) add(names, host);
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
      for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        // getifaddrs can list an interface without an address, so the pointer is tested before its
        // family is read.
        if (i->ifa_addr == nullptr || !(i->ifa_flags & IFF_UP)) continue;
        char text[INET6_ADDRSTRLEN] = {0};
        if (i->ifa_addr->sa_family == AF_INET) {
          inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text);
        } else if (i->ifa_addr->sa_family == AF_INET6) {
          const in6_addr& a = reinterpret_cast<sockaddr_in6*>(i->ifa_addr)->sin6_addr;
          // A link-local address needs its interface in a URL; no browser sends it as a Host.
          if (IN6_IS_ADDR_LINKLOCAL(&a)) continue;
          inet_ntop(AF_INET6, &a, text, sizeof text);
        }
        // An address of another family leaves text empty, and add drops empty names.
        add(names, text);
      }
      freeifaddrs(list);
    }
  }
  for (const std::string& name : extra) add(names, name);
  return names;
}

// Expects allowed in the form allowedHostNames returns. "[::1]:8080" splits into "::1" and "8080",
// "localhost:8080" into "localhost" and "8080".
bool allowedHost(const std::string& header, int port, const std::vector<std::string>& allowed) {
  std::string name = header;
  std::string portText;
  if (!name.empty() && name.front() == '[') {
    const std::size_t close = name.find(']');
    if (close == std::string::npos) return false;
    const std::string rest = name.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') return false;
      portText = rest.substr(1);
    }
    name = name.substr(1, close - 1);
  } else {
    // Splitting at the first colon leaves an unbracketed "::1" with an empty name, which is
    // refused below.
    const std::size_t colon = name.find(':');
    if (colon != std::string::npos) {
      portText = name.substr(colon + 1);
      name = name.substr(0, colon);
    }
  }
  if (name.empty()) return false;
  // A header without a port skips the comparison. "localhost:" also has an empty portText, but its
  // last colon sends it to the comparison, where it fails. The text must match exactly, so "08080"
  // is not 8080. header is not empty here, as an empty name has already returned.
  if (!portText.empty() || header.back() == ':') {
    if (portText != std::to_string(port)) return false;
  }
  name = lower(name);
  return loopbackLiteral(name) || std::find(allowed.begin(), allowed.end(), name) != allowed.end();
}

std::string reachLine(const std::string& boundAddress, int port, const std::vector<std::string>& allowed) {
  std::string names;
  for (const std::string& name : allowed) {
    if (!names.empty()) names += ", ";
    names += name.find(':') == std::string::npos ? name : "[" + name + "]";
  }
  const std::string where = wildcard(boundAddress) ? "any address of this machine" : boundAddress;
  return "quillon-view: serving beyond this machine: whoever reaches " + where + " on port " +
         std::to_string(port) + " sees the page and can start, pause and stop the simulation; it answers to " +
         names + " (--allow-host adds a name)";
}

}  // namespace quillon
