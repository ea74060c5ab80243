// The naming-service address the tools take: HOST or HOST:PORT.
#ifndef QUILLON_TOOLS_NAMESERVERADDRESS_H
#define QUILLON_TOOLS_NAMESERVERADDRESS_H

#include <string>

namespace quillon {

// True if text is HOST or HOST:PORT with a HOST (an IPv6 address in
// brackets, "[::1]:2809") and, when a colon follows it, a PORT of decimal
// digits from 1 to 65535.
bool validNameServerAddress(const std::string& text);

// What the tools say of --nameserver with an address that is not one.
std::string nameServerAddressError(const std::string& text);

}  // namespace quillon

#endif
