// Telnet for a caller's line: the server's end of the telnet layer, and the first error kept.
#include "line/telnet_codec.h"

namespace razized {

TelnetCodec::TelnetCodec()
    : link_({TelnetRole::Server, MarkerPolicy::Drop, 0, "the caller"},
            {[this](std::string_view data) {
               if (data_ != nullptr) data_->append(data);
             },
             [this](const std::string& message) {
               if (error_.empty()) error_ = message;
             }}) {}

void TelnetCodec::receive(std::string_view bytes, std::string& data) {
  data_ = &data;
  link_.receive(bytes);
  data_ = nullptr;
}

void TelnetCodec::send(std::string_view data) {
  link_.send(data);
}

void TelnetCodec::negotiateCharacterMode() {
  link_.offerCharacterMode();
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
