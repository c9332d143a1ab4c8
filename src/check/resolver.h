// Name resolution for the checker, behind an interface so that tests can give their own.
#pragma once

#include <string>
#include <vector>

#include "net/address_policy.h"

namespace razized {

struct Resolution {
  enum class Status {
    Found,       // addresses holds at least one address
    NoSuchHost,  // the name does not exist, or has no address
    Failed,      // the lookup itself failed (no DNS server answered, ...)
  };
  Status status = Status::Failed;
  std::vector<IpAddress> addresses;
  std::string error;  // for NoSuchHost and Failed: what the resolver said
};

// Looks up one host. Called on worker threads, several at once: must be thread-safe.
class Resolver {
 public:
  virtual ~Resolver() = default;
  virtual Resolution resolve(const std::string& host) = 0;
};

// A numeric address is taken as it is, with no lookup; anything else goes to getaddrinfo,
// for stream sockets, in the order the system prefers.
class SystemResolver : public Resolver {
 public:
  Resolution resolve(const std::string& host) override;
};

}  // namespace razized
