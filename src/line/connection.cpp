// The real line: waits and reads through the I/O layer, telnet through the codec.
#include "line/connection.h"

#include "line/io.h"
#include "line/signals.h"

namespace razized {

FdConnection::FdConnection(int inFd, int outFd, bool telnet) : in_(inFd, false), out_(outFd, true) {
  ignoreSigpipe();  // a caller gone shows as EPIPE on the next write, never as a signal
  if (telnet) telnet_ = std::make_unique<TelnetCodec>();
}

int64_t FdConnection::nowMicros() {
  return monotonicMicros();
}

Received FdConnection::receive(std::string& data, int64_t timeoutMicros) {
  if (StopSignals::received() != 0) return Received::Stopped;
  switch (waitReadable(in_.fd(), timeoutMicros, StopSignals::descriptor())) {
    case WaitStatus::Timeout:
      return Received::Nothing;
    case WaitStatus::Interrupted:
      return StopSignals::take() != 0 ? Received::Stopped : Received::Nothing;
    case WaitStatus::Failed:
      return Received::Closed;
    case WaitStatus::Ready:
      break;
  }
  wire_.clear();  // kept from read to read: a flood costs no allocation per read
  switch (in_.read(wire_)) {
    case ReadStatus::Closed:
      return Received::Closed;
    case ReadStatus::Nothing:
      return Received::Nothing;
    case ReadStatus::Data:
      break;
  }
  if (!telnet_) {
    data += wire_;
    return Received::Data;
  }
  size_t before = data.size();
  telnet_->receive(wire_, data);
  if (!flushTelnetAnswers()) return Received::Closed;
  return data.size() > before ? Received::Data : Received::Nothing;
}

bool FdConnection::send(std::string_view data) {
  if (!telnet_) return sendWire(data);
  telnet_->send(data);
  return flushTelnetAnswers();
}

int FdConnection::stopSignal() {
  return StopSignals::received();
}

bool FdConnection::negotiateCharacterMode() {
  if (!telnet_) return true;
  telnet_->negotiateCharacterMode();
  return flushTelnetAnswers();
}

std::string FdConnection::takeTelnetError() {
  return telnet_ ? telnet_->takeError() : "";
}

bool FdConnection::sendWire(std::string_view bytes) {
  // A caller that takes no bytes at all for the stall limit is as good as gone; a stop signal
  // ends the wait at once.
  WriteStatus status =
      out_.write(bytes, monotonicMicros() + stallLimit_, StopSignals::descriptor());
  if (status == WriteStatus::Stopped) StopSignals::take();
  return status == WriteStatus::Done;
}

bool FdConnection::flushTelnetAnswers() {
  if (!telnet_->hasOutgoing()) return true;
  return sendWire(telnet_->takeOutgoing());
}

}  // namespace razized
