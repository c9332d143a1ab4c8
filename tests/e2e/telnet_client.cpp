// The telnet test client: a loopback socket, libtelnet for the protocol, data kept for screens.
#include "telnet_client.h"

#include <arpa/inet.h>
#include <libtelnet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace razized {

namespace {

// A terminal client: it lets the server echo, and agrees to suppress-go-ahead and binary.
const telnet_telopt_t CLIENT_OPTIONS[] = {
    {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

}  // namespace

std::unique_ptr<TelnetClient> TelnetClient::connectLoopback(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // The error number is copied first because close() may overwrite errno before the message is
    // built.
    int error = errno;
    close(fd);
    throw std::runtime_error(std::string("connect: ") + std::strerror(error));
  }
  return std::make_unique<TelnetClient>(fd);
}

// libtelnet keeps this as the user pointer it hands to onEvent, so the object must stay at one
// address for as long as telnet_ lives.
TelnetClient::TelnetClient(int fd)
    : fd_(fd), telnet_(telnet_init(CLIENT_OPTIONS, &TelnetClient::onEvent, 0, this)) {}

TelnetClient::~TelnetClient() {
  telnet_free(telnet_);
  if (fd_ >= 0) close(fd_);
}

// Nothing is written here directly: libtelnet escapes the data and hands it back as
// TELNET_EV_SEND, which handle() passes to writeOut().
void TelnetClient::send(std::string_view data) {
  telnet_send(telnet_, data.data(), data.size());
}

void TelnetClient::sendRaw(std::string_view bytes) {
  writeOut(bytes.data(), bytes.size());
}

bool TelnetClient::poll(int timeoutMs) {
  if (closed_ || fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  int n = ::poll(&p, 1, timeoutMs);
  // A timeout and a failed poll both count as still open; only recv() below can find the
  // connection ended.
  if (n <= 0) return true;
  char buffer[8192];
  ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
  if (got <= 0) {
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    closed_ = true;
    return false;
  }
  wire_.append(buffer, static_cast<size_t>(got));
  // Runs handle() before it returns, so received_ and negotiations_ are up to date and any
  // negotiation replies have gone through writeOut().
  telnet_recv(telnet_, buffer, static_cast<size_t>(got));
  return true;
}

// taken_ is an offset into received_, which is never shortened: with 10 bytes received and 4
// taken, this returns the last 6 and moves taken_ to 10. With nothing new it returns an empty
// string.
std::string TelnetClient::takeNew() {
  std::string out = received_.substr(taken_);
  taken_ = received_.size();
  return out;
}

bool TelnetClient::received(int command, int option) const {
  for (const auto& [c, o] : negotiations_) {
    if (c == command && o == option) return true;
  }
  return false;
}

void TelnetClient::hangUp() {
  if (fd_ >= 0) {
    close(fd_);
    // The -1 keeps the destructor from closing the descriptor a second time and makes writeOut()
    // drop later output.
    fd_ = -1;
  }
  closed_ = true;
}

void TelnetClient::onEvent(telnet_t*, telnet_event_t* event, void* self) {
  static_cast<TelnetClient*>(self)->handle(*event);
}

void TelnetClient::handle(const telnet_event_t& event) {
  switch (event.type) {
    case TELNET_EV_DATA:
      received_.append(event.data.buffer, event.data.size);
      break;
    case TELNET_EV_SEND:
      writeOut(event.data.buffer, event.data.size);
      break;
    // Negotiations are only recorded here; libtelnet itself answers them from CLIENT_OPTIONS.
    case TELNET_EV_WILL:
      negotiations_.emplace_back(TELNET_WILL, event.neg.telopt);
      break;
    case TELNET_EV_WONT:
      negotiations_.emplace_back(TELNET_WONT, event.neg.telopt);
      break;
    case TELNET_EV_DO:
      negotiations_.emplace_back(TELNET_DO, event.neg.telopt);
      break;
    case TELNET_EV_DONT:
      negotiations_.emplace_back(TELNET_DONT, event.neg.telopt);
      break;
    default:
      ++commands_;
      break;
  }
}

void TelnetClient::writeOut(const char* bytes, size_t size) {
  // send() may accept only part: if it takes 4 of 10 bytes, the next round sends the remaining 6.
  while (size > 0 && fd_ >= 0) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that would
    // end the test process.
    ssize_t n = ::send(fd_, bytes, size, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd p{fd_, POLLOUT, 0};
        ::poll(&p, 1, 100);
        continue;
      }
      // The descriptor stays open until hangUp() or the destructor, but poll() reads no more from
      // it.
      closed_ = true;
      return;
    }
    bytes += n;
    size -= static_cast<size_t>(n);
  }
}

}  // namespace razized
