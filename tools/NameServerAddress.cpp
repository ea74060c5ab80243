/*
 * Checks the form of a naming-service address and words the error for a wrong one, without looking
 * the host up.
 */
#include "tools/NameServerAddress.h"

#include <cctype>

namespace quillon {

namespace {

bool validPort(const std::string& text) {
  // Five digits at most keep std::stol within range, so it cannot throw; "99999" is then refused
  // by the range check.
  if (text.empty() || text.size() > 5) return false;
  for (char c : text) {
    // The cast matters: isdigit is undefined for a negative char.
    if (std::isdigit(static_cast<unsigned char>(c)) == 0) return false;
  }
  const long port = std::stol(text);
  return port >= 1 && port <= 65535;
}

bool validHost(const std::string& host) {
  if (host.empty()) return false;
  for (char c : host) {
    if (std::isspace(static_cast<unsigned char>(c)) != 0 || c == '/') return false;
  }
  return true;
}

}  // namespace

bool validNameServerAddress(const std::string& text) {
  std::string::size_type hostEnd = 0;
  if (!text.empty() && text[0] == '[') {
    hostEnd = text.find(']');
    if (hostEnd == std::string::npos || hostEnd == 1) return false;
    // Steps past the bracket: "[::1]:2809" gives 5, so the host is "[::1]" and the port "2809".
    ++hostEnd;
  } else {
    hostEnd = text.find(':');
    if (hostEnd == std::string::npos) hostEnd = text.size();
  }
  if (!validHost(text.substr(0, hostEnd))) return false;
  if (hostEnd == text.size()) return true;
  // An IPv6 address without brackets fails here or above: "fe80::1" splits into "fe80" and ":1",
  // which is no port.
  return text[hostEnd] == ':' && validPort(text.substr(hostEnd + 1));
}

std::string nameServerAddressError(const std::string& text) {
  return "--nameserver takes HOST or HOST:PORT (a port from 1 to 65535), not '" + text + "'";
}

}  // namespace quillon
