// libtelnet without I/O, for either end of a telnet connection: the peer's bytes in, their data
// handed on, and what libtelnet answers or sends kept for the caller to write.
#pragma once

#include <functional>
#include <string>
#include <string_view>

struct telnet_t;
struct telnet_telopt_t;
union telnet_event_t;

namespace razized {

class TelnetLink {
 public:
  struct Handlers {
    std::function<void(std::string_view data)> data;  // the peer's data bytes
    std::function<void(const char* message)> error;   // a protocol error or warning
    std::function<void()> compress;                   // libtelnet began to inflate the stream
  };

  // options: libtelnet's table of the options this side agrees to, ended by {-1, 0, 0}; every
  // other option the peer asks for is refused, once. It must outlive the link.
  TelnetLink(const telnet_telopt_t* options, Handlers handlers);
  ~TelnetLink();
  TelnetLink(const TelnetLink&) = delete;
  TelnetLink& operator=(const TelnetLink&) = delete;

  // False when libtelnet could not be set up (no memory): the link then does nothing.
  bool valid() const { return telnet_ != nullptr; }
  // Bytes from the peer, as they came.
  void receive(std::string_view bytes);
  // Data for the peer, every 0xFF doubled, appended to the outgoing bytes.
  void send(std::string_view data);
  // Asks the peer for an option (TELNET_WILL, TELNET_DO, ... and the option's number).
  void negotiate(unsigned char command, unsigned char option);
  // The bytes to write to the peer, taken out.
  std::string takeOutgoing();
  bool hasOutgoing() const { return !outgoing_.empty(); }

 private:
  static void onEvent(telnet_t* telnet, telnet_event_t* event, void* self);
  void handle(const telnet_event_t& event);

  Handlers handlers_;
  telnet_t* telnet_;
  std::string outgoing_;
};

}  // namespace razized
