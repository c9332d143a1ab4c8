// Telnet on libtelnet without I/O: bytes from the peer in, data and answers out.
#pragma once

#include <string>
#include <string_view>

struct telnet_t;
union telnet_event_t;

namespace razized {

class TelnetCodec {
 public:
  TelnetCodec();
  ~TelnetCodec();
  TelnetCodec(const TelnetCodec&) = delete;
  TelnetCodec& operator=(const TelnetCodec&) = delete;

  // Bytes from the peer: their data bytes (IAC IAC as one 0xFF; commands and subnegotiations
  // taken out) are appended to data. Answers to the peer's requests go to the outgoing bytes.
  void receive(std::string_view bytes, std::string& data);
  // Data for the peer, every 0xFF doubled, appended to the outgoing bytes.
  void send(std::string_view data);
  // Asks for a character-at-a-time session: WILL ECHO, WILL and DO SUPPRESS-GO-AHEAD,
  // WILL and DO BINARY.
  void negotiateCharacterMode();
  // The bytes to write to the peer, taken out.
  std::string takeOutgoing();
  bool hasOutgoing() const { return !outgoing_.empty(); }
  // A protocol error the peer caused, for the log; empty when none. Cleared by taking it.
  std::string takeError();

 private:
  static void onEvent(telnet_t* telnet, telnet_event_t* event, void* self);
  void handle(const telnet_event_t& event);

  telnet_t* telnet_;
  std::string* data_ = nullptr;
  std::string outgoing_;
  std::string error_;
};

}  // namespace razized
