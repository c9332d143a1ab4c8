// A telnet board for the gateway's tests: a server the test starts on a loopback address.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "test_time.h"

namespace razized::e2e {

constexpr const char* BOARD_HOST = "127.0.0.2";

// A board on BOARD_HOST: it greets each caller, echoes what is typed (a CR as CR LF, as a board
// does), and hangs up on "bye"; each call on a thread of its own. Everything it was sent, by
// all its callers, is kept.
class LoopbackBoard {
 public:
  explicit LoopbackBoard(std::string greeting) : greeting_(std::move(greeting)) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, BOARD_HOST, &address.sin_addr);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 4) != 0) {
      ADD_FAILURE() << "cannot listen on " << BOARD_HOST;
      return;
    }
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~LoopbackBoard() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (std::thread& call : callThreads_) call.join();
    close(listener_);
  }

  // Takes calls from now on (a board that is never started accepts no connection).
  void answer() {
    thread_ = std::thread([this] { serve(); });
  }

  uint16_t port() const { return port_; }
  std::string address() const { return std::string(BOARD_HOST) + ":" + std::to_string(port_); }
  std::string received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }
  int calls() const { return calls_; }
  // The caller's side closed the last call.
  bool callerClosed() const { return callerClosed_; }
  // Waits up to ms, stretched as every deadline of the tests is, for the caller's side to close
  // the last call; meanwhile() runs between looks (a door to pump, or a short sleep).
  template <typename Meanwhile>
  bool waitCallerClosed(int ms, Meanwhile meanwhile) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testMs(ms));
    while (!callerClosed_) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      meanwhile();
    }
    return true;
  }
  // A connection waits that nobody took (the board never answers).
  bool connectionWaiting() const {
    pollfd p{listener_, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      ++calls_;
      callerClosed_ = false;
      callThreads_.emplace_back([this, fd] {
        talk(fd);
        close(fd);
      });
    }
  }

  void talk(int fd) {
    send(fd, greeting_.data(), greeting_.size(), MSG_NOSIGNAL);
    std::string typed;
    Commands telnet;
    while (!stop_) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buffer[512];
      ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) {
        callerClosed_ = true;
        return;
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        received_.append(buffer, static_cast<size_t>(n));
      }
      std::string echo;
      for (ssize_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(buffer[i]);
        if (!telnet.data(c)) continue;
        if (c == '\r') echo += "\r\n";
        if (c >= 0x20 && c < 0x7F) echo += static_cast<char>(c);
        if (c >= 0x20 && c < 0x7F) typed += static_cast<char>(c);
      }
      send(fd, echo.data(), echo.size(), MSG_NOSIGNAL);
      if (typed.find("bye") != std::string::npos) {
        const char farewell[] = "\r\nGoodbye from the board.\r\n";
        send(fd, farewell, sizeof farewell - 1, MSG_NOSIGNAL);
        return;  // the board hangs up
      }
    }
  }

  // Just enough telnet to tell the caller's typing from its answers.
  struct Commands {
    int state = 0;  // 0 data, 1 after IAC, 2 an option byte, 3 in SB, 4 IAC in SB
    bool data(unsigned char c) {
      switch (state) {
        case 0:
          if (c != 0xFF) return true;
          state = 1;
          return false;
        case 1:
          state = c == 0xFA ? 3 : c >= 0xFB && c <= 0xFE ? 2 : 0;
          return c == 0xFF;
        case 2:
          state = 0;
          return false;
        case 3:
          if (c == 0xFF) state = 4;
          return false;
        default:
          state = c == 0xF0 ? 0 : 3;
          return false;
      }
    }
  };

  std::string greeting_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  std::vector<std::thread> callThreads_;
  std::atomic<bool> stop_{false};
  std::atomic<int> calls_{0};
  std::atomic<bool> callerClosed_{false};
  std::mutex mutex_;
  std::string received_;
};

}  // namespace razized::e2e
