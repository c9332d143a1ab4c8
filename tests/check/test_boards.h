// Boards that the checker's tests start on loopback addresses (127.0.0.1 to 127.0.0.254 all
// reach this machine), each behaving one way, and a resolver that looks nothing up.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "check/resolver.h"

namespace razized::testing {

// Telnet's bytes, for the test boards and for byte vectors.
inline const std::string IAC = "\xff";
inline const std::string WILL = "\xfb";
inline const std::string WONT = "\xfc";
inline const std::string DO = "\xfd";
inline const std::string DONT = "\xfe";
inline const std::string SB = "\xfa";
inline const std::string SE = "\xf0";
// zlib's deflate of "INFLATED TEXT\r\n": what a board sends once it has started COMPRESS2.
inline const std::string DEFLATED(
    "\x78\x9c\xf3\xf4\x73\xf3\x71\x0c\x71\x75\x51\x08\x71\x8d\x08\xe1\xe5\x02\x00\x21\x09\x03\xc4",
    23);

// Connections open at once, over every board that shares it.
class ConcurrencyMeter {
 public:
  // A connection was accepted on fd. Connections whose checker has closed them already (their
  // end of file is waiting, though their board's thread has not read it yet) are counted as
  // gone first: boards run on threads of their own, so one board may see a new call before
  // another has noticed the hang-up that came before it.
  void opened(int fd);
  void closed(int fd);
  int peak() const;

 private:
  mutable std::mutex mutex_;
  std::set<int> open_;
  int peak_ = 0;
};

enum class Behaviour {
  Banner,       // sends its banner at once
  TelnetFirst,  // asks for four telnet options, and sends its banner once all four are refused
  AsksCursor,   // sends ESC [ 6 n, and its banner only after the answer ESC [ 25 ; 80 R
  Silent,       // accepts and sends nothing
  Compresses,   // sends a line, then starts COMPRESS2 unasked and sends compressed text
  Ssh,          // an SSH server: a line of text, then its identification line and binary data
};

inline constexpr const char* TEST_SSH_BANNER = "SSH-2.0-TestSSH_1.0";

inline constexpr const char* TEST_BANNER = "\x1b[2J\x1b[1;33mWelcome to Test BBS\x1b[0m\r\n";
inline constexpr const char* TEST_BANNER_TEXT = "Welcome to Test BBS";

// A board listening on one loopback address, served by a thread of its own until destroyed.
class TestBoard {
 public:
  TestBoard(const std::string& address, Behaviour behaviour,
            std::shared_ptr<ConcurrencyMeter> meter = nullptr);
  ~TestBoard();
  TestBoard(const TestBoard&) = delete;
  TestBoard& operator=(const TestBoard&) = delete;

  uint16_t port() const { return port_; }
  // "127.0.0.x:port", as a list's address field would say it.
  std::string hostPort() const;
  // Connections accepted so far, the most open at once, and every byte received on them.
  int connections() const { return connections_; }
  int peakConcurrent() const { return local_.peak(); }
  std::string received() const;

 private:
  struct Client {
    int fd;
    std::string in;
    bool answered = false;
  };
  void serve();
  void accept();
  // Reads what a client sent; false when it has gone.
  bool readFrom(Client& client);
  void greet(Client& client);
  void react(Client& client);
  void drop(Client& client);

  std::string address_;
  Behaviour behaviour_;
  std::shared_ptr<ConcurrencyMeter> meter_;
  int listener_ = -1;
  int stop_ = -1;  // eventfd
  uint16_t port_ = 0;
  std::thread thread_;
  std::map<int, Client> clients_;
  mutable std::mutex mutex_;
  std::string received_;
  std::atomic<int> connections_{0};
  ConcurrencyMeter local_;
};

// A port on a loopback address that is bound but not listening: a connect is refused.
class ClosedPort {
 public:
  explicit ClosedPort(const std::string& address);
  ~ClosedPort();
  std::string hostPort() const;

 private:
  std::string address_;
  int fd_ = -1;
  uint16_t port_ = 0;
};

// A listening port whose accept queue is full and never emptied: the kernel drops every new
// SYN, so a connect neither succeeds nor fails until the connecting side gives up.
class UnansweredPort {
 public:
  explicit UnansweredPort(const std::string& address);
  ~UnansweredPort();
  std::string hostPort() const;
  // True when the queue was seen full (a further connect stayed pending).
  bool full() const { return full_; }

 private:
  std::string address_;
  int listener_ = -1;
  std::set<int> fillers_;
  uint16_t port_ = 0;
  bool full_ = false;
};

// Answers from a table and never from the network: numeric addresses as they are, named
// hosts as set, anything else "no such host". A host can be made to hang until released.
class FakeResolver : public Resolver {
 public:
  void add(const std::string& host, const std::string& address);
  void hang(const std::string& host, const std::string& address);
  void fail(const std::string& host, const std::string& error);
  // Lets every hanging lookup answer.
  void release();
  // Hosts asked for, in order.
  std::vector<std::string> asked() const;
  Resolution resolve(const std::string& host) override;

 private:
  mutable std::mutex mutex_;
  std::condition_variable released_;
  bool open_ = false;
  std::map<std::string, std::string> addresses_;
  std::set<std::string> hanging_;
  std::map<std::string, std::string> failures_;
  std::vector<std::string> asked_;
};

}  // namespace razized::testing
