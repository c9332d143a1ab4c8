// A telnet test client on libtelnet: connects over loopback, answers negotiation, keeps the data.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct telnet_t;
union telnet_event_t;

namespace razized {

class TelnetClient {
 public:
  // Connects to 127.0.0.1:port; throws std::runtime_error when it cannot.
  static std::unique_ptr<TelnetClient> connectLoopback(uint16_t port);
  // Takes over a connected socket.
  explicit TelnetClient(int fd);
  ~TelnetClient();
  TelnetClient(const TelnetClient&) = delete;
  TelnetClient& operator=(const TelnetClient&) = delete;

  int fd() const { return fd_; }

  // Data to the server, every 0xFF doubled.
  void send(std::string_view data);
  // Bytes to the server exactly as given (telnet commands, broken sequences).
  void sendRaw(std::string_view bytes);

  // Waits up to timeoutMs for bytes and takes in what came (returning at the first read).
  // Returns false once the server has closed the connection.
  bool poll(int timeoutMs);
  // Data received so far (telnet commands taken out), and the part not yet taken.
  const std::string& received() const { return received_; }
  std::string takeNew();
  bool closed() const { return closed_; }
  // Every byte the server sent, commands included.
  const std::string& wire() const { return wire_; }

  // Negotiation commands received, in order: (TELNET_WILL/WONT/DO/DONT, option).
  const std::vector<std::pair<int, int>>& negotiations() const { return negotiations_; }
  bool received(int command, int option) const;
  // Subnegotiations and other commands seen (not data).
  int commandsSeen() const { return commands_; }

  // Closes the connection at once (the caller hangs up).
  void hangUp();

 private:
  static void onEvent(telnet_t* telnet, telnet_event_t* event, void* self);
  void handle(const telnet_event_t& event);
  void writeOut(const char* bytes, size_t size);

  int fd_;
  telnet_t* telnet_;
  std::string received_;
  std::string wire_;
  size_t taken_ = 0;
  bool closed_ = false;
  int commands_ = 0;
  std::vector<std::pair<int, int>> negotiations_;
};

}  // namespace razized
