// Telnet for a caller's line, without I/O: bytes from the caller in, data and answers out.
#pragma once

#include <string>
#include <string_view>

#include "telnet/telnet_link.h"

namespace razized {

class TelnetCodec {
 public:
  TelnetCodec();
  TelnetCodec(const TelnetCodec&) = delete;
  TelnetCodec& operator=(const TelnetCodec&) = delete;

  // Bytes from the caller: their data bytes (IAC IAC as one 0xFF; commands and subnegotiations
  // taken out) are appended to data. Answers to the caller's requests go to the outgoing bytes.
  // What the telnet layer keeps from libtelnet (see telnet/telnet_wire.h) is named in
  // takeError; the bytes after it are read as they stand.
  void receive(std::string_view bytes, std::string& data);
  // Data for the caller, every 0xFF doubled, appended to the outgoing bytes.
  void send(std::string_view data);
  // Asks for a character-at-a-time session: WILL ECHO, WILL and DO SUPPRESS-GO-AHEAD,
  // WILL and DO BINARY.
  void negotiateCharacterMode();
  // The bytes to write to the caller, taken out.
  std::string takeOutgoing();
  bool hasOutgoing() const { return link_.hasOutgoing(); }
  // A protocol error the caller caused, for the log; empty when none. Cleared by taking it.
  std::string takeError();

 private:
  TelnetLink link_;
  std::string* data_ = nullptr;  // where receive puts the caller's data
  std::string error_;
};

}  // namespace razized
