// The system resolver: numeric addresses as they are, names through getaddrinfo.
#include "check/resolver.h"

#include <netdb.h>

#include <algorithm>

namespace razized {

Resolution SystemResolver::resolve(const std::string& host) {
  Resolution result;
  if (std::optional<IpAddress> numeric = IpAddress::parse(host)) {
    result.status = Resolution::Status::Found;
    result.addresses.push_back(*numeric);
    return result;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int status = getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (status != 0) {
    bool missing = status == EAI_NONAME
#ifdef EAI_NODATA
                   || status == EAI_NODATA
#endif
#ifdef EAI_ADDRFAMILY
                   || status == EAI_ADDRFAMILY
#endif
        ;
    result.status = missing ? Resolution::Status::NoSuchHost : Resolution::Status::Failed;
    result.error = gai_strerror(status);
    return result;
  }
  for (addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    IpAddress address;
    if (entry->ai_family == AF_INET) {
      address = IpAddress::ipv4(reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr);
    } else if (entry->ai_family == AF_INET6) {
      address = IpAddress::ipv6(reinterpret_cast<const sockaddr_in6*>(entry->ai_addr)->sin6_addr);
    } else {
      continue;
    }
    if (std::find(result.addresses.begin(), result.addresses.end(), address) ==
        result.addresses.end()) {
      result.addresses.push_back(address);
    }
  }
  freeaddrinfo(found);
  result.status =
      result.addresses.empty() ? Resolution::Status::NoSuchHost : Resolution::Status::Found;
  if (result.addresses.empty()) result.error = "no address";
  return result;
}

}  // namespace razized
