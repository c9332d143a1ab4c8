// Telnet for a caller's line: the option table, the COMPRESS2 screen, the peer's data; no I/O.
#include "line/telnet_codec.h"

#include <libtelnet.h>

namespace razized {

namespace {

// What we agree to: echo, suppress-go-ahead and binary, both ways where it makes sense.
// Everything else the peer asks for is refused, once (libtelnet keeps the option states, so
// a refusal never loops).
const telnet_telopt_t OPTIONS[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

}  // namespace

TelnetCodec::TelnetCodec()
    : link_(OPTIONS, {[this](std::string_view data) {
                        if (data_ != nullptr) data_->append(data);
                      },
                      [this](const char* message) {
                        if (error_.empty()) error_ = message;
                      },
                      {}}) {}

TelnetCodec::~TelnetCodec() = default;

void TelnetCodec::receive(std::string_view bytes, std::string& data) {
  screen(bytes);
  data_ = &data;
  link_.receive(screened_);
  data_ = nullptr;
}

void TelnetCodec::screen(std::string_view bytes) {
  std::string& out = screened_;
  out.clear();
  for (char c : bytes) {
    uint8_t byte = static_cast<uint8_t>(c);
    switch (wire_) {
      case Wire::Data:
        if (byte == TELNET_IAC) {
          wire_ = Wire::Iac;
        } else {
          out += c;
        }
        break;
      case Wire::Iac:
        afterIac(byte, false, out);
        break;
      case Wire::Option:
        out += c;
        wire_ = Wire::Data;
        break;
      case Wire::SbOption:
        if (byte == TELNET_TELOPT_COMPRESS2) {
          // libtelnet has a subnegotiation open that the peer's IAC ended: end it for it.
          if (closesSb_) out += {static_cast<char>(TELNET_IAC), static_cast<char>(TELNET_SE)};
          if (error_.empty()) error_ = "the caller sent a COMPRESS2 marker unasked; ignored";
          wire_ = Wire::Dropping;
        } else {
          out += {static_cast<char>(TELNET_IAC), static_cast<char>(TELNET_SB), c};
          wire_ = Wire::Sb;
        }
        break;
      case Wire::Sb:
        if (byte == TELNET_IAC) {
          wire_ = Wire::SbIac;
        } else {
          out += c;
        }
        break;
      case Wire::SbIac:
        if (byte == TELNET_SE || byte == TELNET_IAC) {
          out += {static_cast<char>(TELNET_IAC), c};
          wire_ = byte == TELNET_SE ? Wire::Data : Wire::Sb;
        } else {
          afterIac(byte, true, out);  // libtelnet ends the subnegotiation and reads a command
        }
        break;
      case Wire::Dropping:
        if (byte == TELNET_IAC) wire_ = Wire::DroppingIac;
        break;
      case Wire::DroppingIac:
        if (byte == TELNET_SE) {
          wire_ = Wire::Data;
        } else if (byte == TELNET_IAC) {
          wire_ = Wire::Dropping;
        } else {
          afterIac(byte, false, out);
        }
        break;
    }
  }
}

// The byte after an IAC that was held back.
void TelnetCodec::afterIac(uint8_t byte, bool insideSb, std::string& out) {
  if (byte == TELNET_SB) {
    closesSb_ = insideSb;
    wire_ = Wire::SbOption;  // IAC SB held back until its option is known
    return;
  }
  out += {static_cast<char>(TELNET_IAC), static_cast<char>(byte)};
  bool negotiation =
      byte == TELNET_WILL || byte == TELNET_WONT || byte == TELNET_DO || byte == TELNET_DONT;
  wire_ = negotiation ? Wire::Option : Wire::Data;
}

void TelnetCodec::send(std::string_view data) {
  link_.send(data);
}

void TelnetCodec::negotiateCharacterMode() {
  link_.negotiate(TELNET_WILL, TELNET_TELOPT_ECHO);
  link_.negotiate(TELNET_WILL, TELNET_TELOPT_SGA);
  link_.negotiate(TELNET_DO, TELNET_TELOPT_SGA);
  link_.negotiate(TELNET_WILL, TELNET_TELOPT_BINARY);
  link_.negotiate(TELNET_DO, TELNET_TELOPT_BINARY);
}

std::string TelnetCodec::takeOutgoing() {
  return link_.takeOutgoing();
}

std::string TelnetCodec::takeError() {
  std::string out;
  out.swap(error_);
  return out;
}

}  // namespace razized
