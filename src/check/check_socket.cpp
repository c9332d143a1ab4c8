// Socket calls of the checker and the meaning of their errors.
#include "check/check_socket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace razized {

namespace {

struct ErrorMeaning {
  int error;
  CheckOutcome outcome;
  bool anotherAddress;
};

constexpr std::array<ErrorMeaning, 9> CONNECT_ERRORS = {{
    {ECONNREFUSED, CheckOutcome::Refused, false},
    {ETIMEDOUT, CheckOutcome::TimedOut, false},
    {ENETUNREACH, CheckOutcome::Unreachable, true},
    {EHOSTUNREACH, CheckOutcome::Unreachable, true},
    {EHOSTDOWN, CheckOutcome::Unreachable, true},
    {ENETDOWN, CheckOutcome::Unreachable, true},
    {EADDRNOTAVAIL, CheckOutcome::Unreachable, true},
    {EAFNOSUPPORT, CheckOutcome::Unreachable, true},
    {ECONNRESET, CheckOutcome::Refused, false},
}};

const ErrorMeaning* meaningOf(int error) {
  for (const ErrorMeaning& meaning : CONNECT_ERRORS) {
    if (meaning.error == error) return &meaning;
  }
  return nullptr;
}

}  // namespace

CheckOutcome outcomeOfConnectError(int error) {
  const ErrorMeaning* meaning = meaningOf(error);
  return meaning != nullptr ? meaning->outcome : CheckOutcome::Unreachable;
}

bool worthAnotherAddress(int error) {
  const ErrorMeaning* meaning = meaningOf(error);
  return meaning != nullptr && meaning->anotherAddress;
}

ReadEnd readSome(int fd, std::string& out, size_t limit) {
  std::array<char, 4096> buffer;
  size_t want = limit < buffer.size() ? limit : buffer.size();
  if (want == 0) return ReadEnd::More;
  ssize_t got = recv(fd, buffer.data(), want, 0);
  if (got > 0) {
    out.append(buffer.data(), static_cast<size_t>(got));
    return ReadEnd::More;
  }
  if (got == 0) return ReadEnd::Closed;
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return ReadEnd::More;
  return ReadEnd::Failed;
}

ssize_t writeSome(int fd, std::string_view bytes) {
  ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  if (sent >= 0) return sent;
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
  return -1;
}

}  // namespace razized
