// Loopback test boards: a poll loop per board, each client greeted and answered by behaviour.
#include "test_boards.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace razized::testing {

namespace {

const std::string ECHO_OPTION = "\x01";
const std::string SGA = "\x03";
const std::string TTYPE = "\x18";
const std::string NAWS = "\x1f";
const std::string COMPRESS2 = "\x56";

sockaddr_in loopback(const std::string& address, uint16_t port) {
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_port = htons(port);
  if (inet_pton(AF_INET, address.c_str(), &in.sin_addr) != 1 ||
      (ntohl(in.sin_addr.s_addr) >> 24) != 127) {
    throw std::invalid_argument("test boards live on 127.0.0.0/8 only: " + address);
  }
  return in;
}

// A TCP socket bound to address on a free port; returns the port.
int boundSocket(const std::string& address, uint16_t& port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket");
  sockaddr_in in = loopback(address, 0);
  if (bind(fd, reinterpret_cast<sockaddr*>(&in), sizeof in) != 0) {
    close(fd);
    throw std::runtime_error("bind " + address);
  }
  socklen_t length = sizeof in;
  // Port 0 let the kernel choose, so the number has to be read back from the socket.
  getsockname(fd, reinterpret_cast<sockaddr*>(&in), &length);
  port = ntohs(in.sin_port);
  return fd;
}

void sendAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // send() may take only part of the bytes, hence the loop. Without MSG_NOSIGNAL, writing to a
    // connection the checker has closed would raise SIGPIPE and end the whole test program.
    ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;  // the checker went away; its side of the test says so
    done += static_cast<size_t>(n);
  }
}

}  // namespace

void ConcurrencyMeter::opened(int fd) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = open_.begin(); it != open_.end();) {
    char byte;
    // Peeking gives 0 once the other side has closed and leaves waiting data unread. Boards that
    // share a meter have threads of their own, so one may not yet have noticed a departure when
    // another accepts; without this sweep the peak would count both.
    bool ended = recv(*it, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
    it = ended ? open_.erase(it) : std::next(it);
  }
  open_.insert(fd);
  peak_ = std::max(peak_, static_cast<int>(open_.size()));
}

void ConcurrencyMeter::closed(int fd) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The sweep in opened() may have removed fd already; erasing it again does nothing.
  open_.erase(fd);
}

int ConcurrencyMeter::peak() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return peak_;
}

TestBoard::TestBoard(const std::string& address, Behaviour behaviour,
                     std::shared_ptr<ConcurrencyMeter> meter)
    : address_(address), behaviour_(behaviour), meter_(std::move(meter)) {
  listener_ = boundSocket(address, port_);
  if (listen(listener_, 64) != 0) throw std::runtime_error("listen");
  stop_ = eventfd(0, EFD_CLOEXEC);
  // The thread starts last because serve() uses the listener and the stop event at once.
  thread_ = std::thread([this] { serve(); });
}

TestBoard::~TestBoard() {
  uint64_t one = 1;
  // The write makes stop_ readable and so wakes a poll that has no timeout. Sockets are closed
  // only after the join, when no other thread uses them.
  [[maybe_unused]] ssize_t n = write(stop_, &one, sizeof one);
  thread_.join();
  for (auto& [fd, client] : clients_) close(fd);
  close(listener_);
  close(stop_);
}

std::string TestBoard::hostPort() const {
  return address_ + ":" + std::to_string(port_);
}

std::string TestBoard::received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

void TestBoard::serve() {
  while (true) {
    // The list is rebuilt each round because clients come and go. Entries 0 and 1 are fixed, so
    // clients start at 2.
    std::vector<pollfd> fds = {{stop_, POLLIN, 0}, {listener_, POLLIN, 0}};
    for (auto& [fd, client] : clients_) fds.push_back({fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), -1) < 0) continue;
    if (fds[0].revents != 0) return;
    // Departures before arrivals: a checker that closed one connection before opening the
    // next must never be counted as holding both.
    for (size_t i = 2; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      // The loop walks fds, not clients_, so drop() can erase an entry without upsetting it.
      Client& client = clients_.at(fds[i].fd);
      if (!readFrom(client)) {
        drop(client);
      } else {
        react(client);
      }
    }
    if (fds[1].revents != 0) accept();
  }
}

void TestBoard::accept() {
  int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  ++connections_;
  local_.opened(fd);
  if (meter_) meter_->opened(fd);
  Client& client = clients_[fd];
  client.fd = fd;
  greet(client);
}

bool TestBoard::readFrom(Client& client) {
  char buffer[4096];
  ssize_t n = recv(client.fd, buffer, sizeof buffer, 0);
  // Zero is the checker closing its side and a negative number is an error; both end the client.
  if (n <= 0) return false;
  client.in.append(buffer, static_cast<size_t>(n));
  // client.in is used by the board's thread alone; received_ gathers the bytes of all clients and
  // is also read by the test's thread.
  std::lock_guard<std::mutex> lock(mutex_);
  received_.append(buffer, static_cast<size_t>(n));
  return true;
}

void TestBoard::greet(Client& client) {
  switch (behaviour_) {
    case Behaviour::Banner:
      sendAll(client.fd, TEST_BANNER);
      break;
    case Behaviour::TelnetFirst:
      // Four options are put forward, and the banner is held back until react() has seen a refusal
      // of each.
      sendAll(client.fd,
              IAC + DO + TTYPE + IAC + WILL + ECHO_OPTION + IAC + WILL + SGA + IAC + DO + NAWS);
      break;
    case Behaviour::AsksCursor:
      sendAll(client.fd, "\x1b[2J\x1b[255;255H\x1b[6n");
      break;
    case Behaviour::Silent:
      break;
    case Behaviour::Compresses:
      // The compressed bytes follow at once, without waiting for the checker to agree to the
      // option.
      sendAll(client.fd,
              "Partial" + IAC + WILL + COMPRESS2 + IAC + SB + COMPRESS2 + IAC + SE + DEFLATED);
      break;
    case Behaviour::Ssh:
      sendAll(client.fd, std::string("Welcome, shell user\r\n") + TEST_SSH_BANNER +
                             "\r\n\x00\x00\x01\x2c\x0a\x14" + IAC + DO);
      break;
  }
}

void TestBoard::react(Client& client) {
  // The old replies stay in client.in and would match again on each read, so the flag keeps the
  // banner from being sent twice.
  if (client.answered) return;
  const std::string& in = client.in;
  bool go = false;
  if (behaviour_ == Behaviour::TelnetFirst) {
    // The whole input so far is searched, so the replies may come in any order or split over
    // several reads. DO is refused with WONT, and WILL with DONT.
    go = in.find(IAC + WONT + TTYPE) != std::string::npos &&
         in.find(IAC + DONT + ECHO_OPTION) != std::string::npos &&
         in.find(IAC + DONT + SGA) != std::string::npos &&
         in.find(IAC + WONT + NAWS) != std::string::npos;
  } else if (behaviour_ == Behaviour::AsksCursor) {
    // The greeting sent the cursor to row 255, column 255 and asked where it was; a screen of 25
    // rows by 80 columns stops it at 25;80.
    go = in.find("\x1b[25;80R") != std::string::npos;
  }
  if (go) {
    client.answered = true;
    sendAll(client.fd, TEST_BANNER);
  }
}

void TestBoard::drop(Client& client) {
  int fd = client.fd;
  // The meters are told before close(). Once closed, the number can be given to a new connection
  // at once, and a late closed() would take that one out of the count.
  local_.closed(fd);
  if (meter_) meter_->closed(fd);
  close(fd);
  clients_.erase(fd);
}

ClosedPort::ClosedPort(const std::string& address) : address_(address) {
  // The socket is bound but never listens, so connections are refused, while the port stays taken
  // and no other program can start answering on it.
  fd_ = boundSocket(address, port_);
}

ClosedPort::~ClosedPort() {
  close(fd_);
}

std::string ClosedPort::hostPort() const {
  return address_ + ":" + std::to_string(port_);
}

UnansweredPort::UnansweredPort(const std::string& address) : address_(address) {
  listener_ = boundSocket(address, port_);
  if (listen(listener_, 0) != 0) throw std::runtime_error("listen");
  sockaddr_in in = loopback(address, port_);
  // Connections that are never accepted pile up until the queue is full. One that completes polls
  // as writable and the loop goes on; the first still pending after 300 ms sets full_. At most 16
  // are tried.
  for (int i = 0; i < 16 && !full_; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    fillers_.insert(fd);
    if (connect(fd, reinterpret_cast<sockaddr*>(&in), sizeof in) == 0) continue;
    pollfd p{fd, POLLOUT, 0};
    full_ = poll(&p, 1, 300) == 0;  // still pending: the queue drops SYNs now
  }
}

UnansweredPort::~UnansweredPort() {
  // The fillers stay open for the object's whole life, since they are what keeps the queue full.
  for (int fd : fillers_) close(fd);
  close(listener_);
}

std::string UnansweredPort::hostPort() const {
  return address_ + ":" + std::to_string(port_);
}

// resolve() looks names up in lower case, so host must be given in lower case to be found.
void FakeResolver::add(const std::string& host, const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  addresses_[host] = address;
}

void FakeResolver::hang(const std::string& host, const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  addresses_[host] = address;
  hanging_.insert(host);
}

void FakeResolver::fail(const std::string& host, const std::string& error) {
  std::lock_guard<std::mutex> lock(mutex_);
  failures_[host] = error;
}

void FakeResolver::release() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The gate stays open from here on: a hanging host asked for later does not wait.
    open_ = true;
  }
  released_.notify_all();
}

std::vector<std::string> FakeResolver::asked() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return asked_;
}

Resolution FakeResolver::resolve(const std::string& host) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Noted before any waiting, so asked() also lists a name that is still hanging.
  asked_.push_back(host);
  Resolution result;
  if (std::optional<IpAddress> numeric = IpAddress::parse(host)) {
    result.status = Resolution::Status::Found;
    result.addresses.push_back(*numeric);
    return result;
  }
  if (failures_.count(host) != 0) {
    result.status = Resolution::Status::Failed;
    result.error = failures_[host];
    return result;
  }
  // Waiting gives up the mutex, so release() and asked() can run meanwhile. The condition also
  // covers a release() that came before this call.
  if (hanging_.count(host) != 0) released_.wait(lock, [this] { return open_; });
  // Host names are not case-sensitive.
  std::string lower = host;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto found = addresses_.find(lower);
  if (found == addresses_.end()) {
    result.status = Resolution::Status::NoSuchHost;
    result.error = "Name or service not known";
    return result;
  }
  result.status = Resolution::Status::Found;
  // The text given to add() or hang() must be a valid numeric address, as the parsed value is used
  // without a test.
  result.addresses.push_back(*IpAddress::parse(found->second));
  return result;
}

}  // namespace razized::testing
