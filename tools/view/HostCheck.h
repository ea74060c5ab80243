#pragma once
// Which names a request's Host header may give. A page of another site that
// makes a name of its own point here (DNS rebinding) sends that name, so the
// viewer answers only to names of this machine, whatever address it serves
// on: the loopback names, the address it is bound to, this machine's own
// names and addresses, and the names the user adds.
#include <sys/socket.h>

#include <string>
#include <vector>

namespace quillon {

// Whether the address (a literal, no port) is one of this machine's loopback
// addresses: all of 127.0.0.0/8, ::1, and 127.0.0.0/8 mapped into IPv6.
bool loopbackLiteral(const std::string& address);
bool loopbackAddress(const sockaddr* address);

// The names a request may carry in its Host header: the loopback names, the
// bound address unless it is a wildcard, this machine's host name and the
// addresses of its interfaces (when serving beyond loopback), and extra.
std::vector<std::string> allowedHostNames(const std::string& boundAddress, bool loopback,
                                          const std::vector<std::string>& extra);

// Whether a Host header ("name", "name:port", "[v6]" or "[v6]:port") names
// one of allowed (compared without case) or a loopback literal, at port
// when it gives one.
bool allowedHost(const std::string& header, int port, const std::vector<std::string>& allowed);

// The line said when serving beyond this machine: who can reach the page.
std::string reachLine(const std::string& boundAddress, int port, const std::vector<std::string>& allowed);

}  // namespace quillon
