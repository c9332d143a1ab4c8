// The checker: every board of a list checked over TCP, a few at once, never two to one host.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "check/check_result.h"
#include "check/probe_session.h"
#include "check/resolver.h"

namespace razized {

inline constexpr int DEFAULT_CHECK_JOBS = 8;
inline constexpr int64_t DEFAULT_CONNECT_TIMEOUT_MICROS = 10'000'000;
inline constexpr int64_t DEFAULT_ANSWER_TIMEOUT_MICROS = 5'000'000;

struct CheckSettings {
  int jobs = DEFAULT_CHECK_JOBS;  // checks under way at once, at least 1
  // Both the name lookup and the TCP connect must finish within this time, each.
  int64_t connectTimeoutMicros = DEFAULT_CONNECT_TIMEOUT_MICROS;
  // After the connect: how long the board has to send its first line.
  int64_t answerTimeoutMicros = DEFAULT_ANSWER_TIMEOUT_MICROS;
  bool allowPrivate = false;  // lifts the address rule of the policy, not the port rule
  // This machine's own addresses, refused as loopback is unless allowPrivate.
  std::vector<IpAddress> ownAddresses;
  size_t byteLimit = PROBE_BYTE_LIMIT;
};

// Checks every target and hands each result to sink as its check ends; boards that cannot be
// checked are reported first, at once. At most settings.jobs checks are under way at once,
// and never two to one host: not to one host name, and not to one address that two names share.
// Names are resolved on worker threads, one per check, so a slow answer holds only its own
// check; a lookup that outlasts the connect time is given up and its thread left to end alone
// (which is why the resolver is shared). Each check connects to the addresses that lookup gave,
// each at most once, and never looks the name up again.
//
// Returns true when every board was checked; false when stopFd (if not -1) became readable
// first: the checks under way are then dropped unreported. Throws std::system_error when
// the run cannot be set up (no eventfd, poll failing).
bool runChecks(const std::vector<CheckTarget>& targets, const CheckSettings& settings,
               std::shared_ptr<Resolver> resolver, ResultSink& sink, int stopFd = -1);

// A board that is not checked, with the reason ("a phone number", "refused by policy: ...").
CheckResult notCheckedResult(const CheckTarget& target, std::string reason);

}  // namespace razized
