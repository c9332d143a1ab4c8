// Telnet on libtelnet without I/O: bytes from the peer in, data and answers out.
#pragma once

#include <string>
#include <string_view>

#include "telnet/telnet_link.h"

namespace razized {

class TelnetCodec {
 public:
  TelnetCodec();
  ~TelnetCodec();
  TelnetCodec(const TelnetCodec&) = delete;
  TelnetCodec& operator=(const TelnetCodec&) = delete;

  // Bytes from the peer: their data bytes (IAC IAC as one 0xFF; commands and subnegotiations
  // taken out) are appended to data. Answers to the peer's requests go to the outgoing bytes.
  // A COMPRESS2 marker (IAC SB COMPRESS2 IAC SE) is taken out before libtelnet sees it: this
  // side never offers compression, and libtelnet would otherwise inflate all that follows. The
  // bytes after it are read as they stand, and the marker is named in takeError.
  void receive(std::string_view bytes, std::string& data);
  // Data for the peer, every 0xFF doubled, appended to the outgoing bytes.
  void send(std::string_view data);
  // Asks for a character-at-a-time session: WILL ECHO, WILL and DO SUPPRESS-GO-AHEAD,
  // WILL and DO BINARY.
  void negotiateCharacterMode();
  // The bytes to write to the peer, taken out.
  std::string takeOutgoing();
  bool hasOutgoing() const { return link_.hasOutgoing(); }
  // A protocol error the peer caused, for the log; empty when none. Cleared by taking it.
  std::string takeError();

 private:
  // Where the peer's bytes stand in the telnet syntax, as far as finding a marker needs it.
  enum class Wire {
    Data,         // data bytes
    Iac,          // an IAC, held back until the next byte says what it starts
    Option,       // the option byte of a WILL, WONT, DO or DONT
    SbOption,     // IAC SB held back: the option byte comes next
    Sb,           // inside a subnegotiation
    SbIac,        // an IAC inside a subnegotiation, held back
    Dropping,     // inside a COMPRESS2 subnegotiation, which never reaches libtelnet
    DroppingIac,  // an IAC inside it
  };
  // The bytes for libtelnet, with every COMPRESS2 subnegotiation taken out, into screened_. A
  // marker split across reads is found all the same: the IAC and IAC SB before it are held back
  // meanwhile.
  void screen(std::string_view bytes);
  void afterIac(uint8_t byte, bool insideSb, std::string& out);

  TelnetLink link_;
  Wire wire_ = Wire::Data;
  // The IAC ended a subnegotiation libtelnet has open (IAC SB came inside one).
  bool closesSb_ = false;
  std::string* data_ = nullptr;  // where receive puts the peer's data
  std::string screened_;         // what screen made of the last bytes, for libtelnet
  std::string error_;
};

}  // namespace razized
