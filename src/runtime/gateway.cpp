// The gateway's calls: the callable kinds of address, the dial through the address policy, and
// the caller's line and the board's socket waited on together.
#include "runtime/gateway.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "line/signals.h"
#include "model/address.h"
#include "net/address_policy.h"
#include "net/socket.h"

namespace razized {

namespace {

// Turns a board's listed address into a call target, dials it, then moves bytes between the caller
// and the board. callTarget lets through only kinds with a row in CALL_KINDS. dialBoard resolves
// the host, puts each address to the policy and runs connectOne on those allowed, all against one
// shared deadline. The descriptor in Dialed is a bare number that its receiver has to close;
// SocketCallEnds does so for its boardFd, and its wait reports which end is ready to be read.
struct CallKindRow {
  AddressKind address;
  CallKind call;
};

// The kinds of address the gateway calls. A raw board is one behind a plain TCP-to-serial
// gateway: no telnet, every byte as it is.
constexpr CallKindRow CALL_KINDS[] = {
    {AddressKind::Telnet, {"telnet", true}},
    {AddressKind::Raw, {"raw", false}},
};

const CallKind* callKindOf(AddressKind kind) {
  for (const CallKindRow& row : CALL_KINDS) {
    if (row.address == kind) return &row.call;
  }
  return nullptr;
}

// A name looked up in the background (getaddrinfo_a), so that the lookup too ends by the
// deadline. A lookup still running then cannot always be cancelled: its request is left to the
// resolver's thread, a few hundred bytes, rather than freed under it.
struct Lookup {
  // ar_name points into this string, so it must stay unchanged while the request runs.
  std::string name;
  addrinfo hints{};
  gaicb request{};
};

std::vector<IpAddress> resolve(const std::string& host, int64_t deadline, std::string& error) {
  if (std::optional<IpAddress> numeric = IpAddress::parse(host)) return {*numeric};
  auto lookup = std::make_unique<Lookup>();
  lookup->name = host;
  lookup->hints.ai_family = AF_UNSPEC;
  // Without a socket type getaddrinfo lists an address once per type, and dialBoard would try the
  // same one again.
  lookup->hints.ai_socktype = SOCK_STREAM;
  lookup->request.ar_name = lookup->name.c_str();
  lookup->request.ar_request = &lookup->hints;
  gaicb* requests[1] = {&lookup->request};
  if (getaddrinfo_a(GAI_NOWAIT, requests, 1, nullptr) != 0) {
    error = "cannot find " + host + ": the lookup could not start";
    return {};
  }
  // gai_suspend may come back early, on a signal for one, so its result is ignored and the status
  // and the time left are asked afresh each round.
  for (;;) {
    int status = gai_error(&lookup->request);
    if (status != EAI_INPROGRESS) break;
    int64_t left = deadline - monotonicMicros();
    if (left <= 0) {
      // A lookup found finished here is used although the deadline has passed. One that was
      // cancelled is no longer touched by the resolver, so lookup is freed on return as usual.
      int cancelled = gai_cancel(&lookup->request);
      if (cancelled == EAI_ALLDONE) break;  // it finished after all
      if (cancelled == EAI_NOTCANCELED) (void)lookup.release();
      error = "cannot find " + host + " within 10 seconds";
      return {};
    }
    timespec ts{left / 1'000'000, (left % 1'000'000) * 1000};
    const gaicb* waiting[1] = {&lookup->request};
    gai_suspend(waiting, 1, &ts);
  }
  int status = gai_error(&lookup->request);
  addrinfo* list = lookup->request.ar_result;
  if (status != 0) {
    error = std::string("cannot find ") + host + ": " + gai_strerror(status);
    return {};
  }
  std::vector<IpAddress> out;
  for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family == AF_INET) {
      out.push_back(
          IpAddress::ipv4(reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr));
    } else if (entry->ai_family == AF_INET6) {
      out.push_back(
          IpAddress::ipv6(reinterpret_cast<const sockaddr_in6*>(entry->ai_addr)->sin6_addr));
    }
  }
  freeaddrinfo(list);
  if (out.empty()) error = "cannot find " + host + ": no address";
  return out;
}

// Why a connect failed, in a caller's words.
std::string connectError(int error) {
  switch (error) {
    case ECONNREFUSED:
      return "the board refused the call";
    case ETIMEDOUT:
      return "no answer within 10 seconds";
    case ENETUNREACH:
    case EHOSTUNREACH:
      return "the board cannot be reached";
    default:
      return std::string("the call failed: ") + std::strerror(error);
  }
}

// One non-blocking connect, waited for until deadline; the socket or -1 with error set.
int connectOne(const IpAddress& address, uint16_t port, int64_t deadline, int wakeFd, int callerFd,
               bool& callerGone, std::string& error) {
  int status = 0;
  Descriptor fd = startConnect(address, port, status);
  if (!fd) {
    error = connectError(status);
    return -1;
  }
  while (status == EINPROGRESS) {
    int64_t left = deadline - monotonicMicros();
    if (left <= 0) {
      error = connectError(ETIMEDOUT);
      return -1;
    }
    // The caller's line is watched for a hang-up only: keys typed meanwhile wait their turn.
    pollfd p[3] = {{fd.get(), POLLOUT, 0}, {wakeFd, POLLIN, 0}, {callerFd, POLLRDHUP, 0}};
    // Rounded up: 400 microseconds left become 1 ms, where 0 would make poll return at once and
    // the loop spin. poll passes over a negative descriptor and leaves its revents 0, which is how
    // -1 means none for wakeFd and callerFd.
    int n = poll(p, 3, static_cast<int>((left + 999) / 1000));
    if (n < 0 && errno == EINTR) continue;
    // A stop is looked at first, then the hang-up, then the connect, so a connection completed in
    // the same round is given up if either of the others has happened.
    if (n < 0 || p[1].revents != 0) {
      error = "the call was stopped";
      return -1;
    }
    if (p[2].revents != 0) {
      callerGone = true;
      error = "the caller hung up";
      return -1;
    }
    if (p[0].revents != 0) status = connectResult(fd.get());
  }
  if (status != 0) {
    error = connectError(status);
    return -1;
  }
  return fd.release();
}

}  // namespace

std::string CallTarget::where() const {
  return hostPortText(host, port);
}

std::optional<CallTarget> callTarget(const HostBoardFields& board) {
  // The FIELD_ constants are one above the array's index, hence each - 1.
  Address address = addressOf(board[FIELD_LEFT3 - 1], board[FIELD_LEFT4 - 1]);
  const CallKind* kind = callKindOf(address.kind);
  if (kind == nullptr || address.host.empty() || address.port == 0) return std::nullopt;
  CallTarget target;
  target.board = board[FIELD_NAME - 1];
  target.host = address.host;
  target.port = address.port;
  target.kind = *kind;
  return target;
}

// Tries the addresses in the order resolve gave them and returns at the first that connects. If
// none does, the first address's error is kept: a policy refusal followed by a timeout on the
// second address reports the refusal. With no addresses at all, the error resolve set stands.
Dialed dialBoard(const CallTarget& target, bool allowPrivate, int64_t timeoutMicros, int wakeFd,
                 int callerFd) {
  const int64_t deadline = monotonicMicros() + timeoutMicros;
  Dialed dialed;
  std::vector<IpAddress> addresses = resolve(target.host, deadline, dialed.error);
  const std::vector<IpAddress> own = allowPrivate ? std::vector<IpAddress>{} : machineAddresses();
  std::string firstError;
  for (const IpAddress& address : addresses) {
    std::string error = policyRefusal(address, target.port, allowPrivate, own);
    if (error.empty()) {
      dialed.fd =
          connectOne(address, target.port, deadline, wakeFd, callerFd, dialed.callerGone, error);
      if (dialed.callerGone) {
        dialed.error = error;
        return dialed;
      }
      if (dialed.fd >= 0) {
        dialed.address = hostPortText(address.toString(), target.port);
        dialed.error.clear();
        return dialed;
      }
    }
    if (firstError.empty()) firstError = error;
    if (monotonicMicros() >= deadline) break;
  }
  if (!firstError.empty()) dialed.error = firstError;
  return dialed;
}

// caller is held by reference and must outlive this object; boardFd is owned from here on, so
// nobody else may close it.
SocketCallEnds::SocketCallEnds(Connection& caller, int boardFd,
                               std::function<bool(std::string_view)> toCaller)
    : caller_(caller), board_(boardFd), toCaller_(std::move(toCaller)) {}

SocketCallEnds::~SocketCallEnds() {
  if (board_ >= 0) close(board_);
}

int64_t SocketCallEnds::nowMicros() {
  return caller_.nowMicros();
}

// Returns a set of bits: both ends ready at once give CALLER | BOARD, a timeout gives NOTHING. A
// negative timeoutMicros waits without limit. A stop already received is answered before any
// polling.
unsigned SocketCallEnds::wait(int64_t timeoutMicros) {
  if (StopSignals::received() != 0) return STOP;
  const int wakeFd = StopSignals::descriptor();
  pollfd p[3] = {{caller_.descriptor(), POLLIN, 0}, {board_, POLLIN, 0}, {wakeFd, POLLIN, 0}};
  timespec ts{};
  if (timeoutMicros >= 0) {
    ts.tv_sec = timeoutMicros / 1'000'000;
    ts.tv_nsec = (timeoutMicros % 1'000'000) * 1000;
  }
  int n = ppoll(p, wakeFd >= 0 ? 3 : 2, timeoutMicros < 0 ? nullptr : &ts, nullptr);
  if (n < 0) return errno == EINTR ? NOTHING : CALLER;  // a failed poll: the read will tell
  unsigned ready = NOTHING;
  if (p[0].revents != 0) ready |= CALLER;
  if (p[1].revents != 0) ready |= BOARD;
  if (wakeFd >= 0 && p[2].revents != 0 && StopSignals::take() != 0) ready |= STOP;
  return ready;
}

Received SocketCallEnds::readCaller(std::string& data) {
  return caller_.receive(data, 0);
}

// Grows data by most, receives straight into the new tail and cuts it to what came: 10 bytes held,
// 4096 asked for and 100 received leave 110. most must not be 0, because recv then returns 0 and
// that reads as Closed.
ReadStatus SocketCallEnds::readBoard(std::string& data, size_t most) {
  size_t before = data.size();
  data.resize(before + most);
  for (;;) {
    ssize_t n = recv(board_, data.data() + before, most, MSG_DONTWAIT);
    if (n > 0) {
      data.resize(before + static_cast<size_t>(n));
      return ReadStatus::Data;
    }
    data.resize(before);
    if (n == 0) return ReadStatus::Closed;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return ReadStatus::Nothing;
    return ReadStatus::Closed;
  }
}

bool SocketCallEnds::writeCaller(std::string_view cp437) {
  return toCaller_(cp437);
}

// Returns true once the socket has taken all of bytes, at once when there are none. false can come
// after part of them went out, so the same bytes must not simply be sent again.
bool SocketCallEnds::writeBoard(std::string_view bytes) {
  const int64_t giveUpAt = monotonicMicros() + BOARD_WRITE_STALL_MICROS;
  while (!bytes.empty()) {
    ssize_t n = send(board_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    int64_t left = giveUpAt - monotonicMicros();
    if (left <= 0) return false;
    pollfd p = {board_, POLLOUT, 0};
    // What poll found is not looked at: writable, hung up or failed, the next send shows it.
    if (poll(&p, 1, static_cast<int>((left + 999) / 1000)) < 0 && errno != EINTR) return false;
  }
  return true;
}

}  // namespace razized
