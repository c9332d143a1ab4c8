// The real line: waits and reads through the I/O layer, telnet through the codec.
#include "runtime/connection.h"

#include "runtime/io.h"
#include "runtime/signals.h"

namespace razized {

#ifdef RAZIZED_LITERAL_HOST
// The naive yardstick: input is read straight off a non-blocking descriptor, never polled.
constexpr bool LITERAL_INPUT = true;
#else
constexpr bool LITERAL_INPUT = false;
#endif

FdConnection::FdConnection(int inFd, int outFd, bool telnet)
    : inFd_(inFd), outFd_(outFd), savedOutFlags_(setNonBlocking(outFd, true)) {
  ignoreSigpipe();  // a caller gone shows as EPIPE on the next write, never as a signal
  if (telnet) telnet_ = std::make_unique<TelnetCodec>();
  if (LITERAL_INPUT && inFd != outFd) savedInFlags_ = setNonBlocking(inFd, true);
}

FdConnection::~FdConnection() {
  restoreFlags(outFd_, savedOutFlags_);
  if (inFd_ != outFd_) restoreFlags(inFd_, savedInFlags_);
}

int64_t FdConnection::nowMicros() {
  return monotonicMicros();
}

Received FdConnection::receive(std::string& data, int64_t timeoutMicros) {
  if (StopSignals::received() != 0) return Received::Stopped;
  WaitStatus ready =
      LITERAL_INPUT && timeoutMicros == 0 ? WaitStatus::Ready : waitReadable(inFd_, timeoutMicros);
  switch (ready) {
    case WaitStatus::Timeout:
      return Received::Nothing;
    case WaitStatus::Interrupted:
      return StopSignals::received() != 0 ? Received::Stopped : Received::Nothing;
    case WaitStatus::Failed:
      return Received::Closed;
    case WaitStatus::Ready:
      break;
  }
  std::string wire;
  switch (readAvailable(inFd_, wire)) {
    case ReadStatus::Closed:
      return Received::Closed;
    case ReadStatus::Nothing:
      return Received::Nothing;
    case ReadStatus::Data:
      break;
  }
  if (!telnet_) {
    data += wire;
    return Received::Data;
  }
  size_t before = data.size();
  telnet_->receive(wire, data);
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
  int64_t giveUpAt = monotonicMicros() + stallLimit_;
  // A caller that takes no bytes at all for the stall limit is as good as gone; a stop signal
  // ends the wait at once.
  auto shouldStop = [&] { return StopSignals::received() != 0 || monotonicMicros() > giveUpAt; };
  return writeAll(outFd_, bytes, shouldStop) == WriteStatus::Done;
}

bool FdConnection::flushTelnetAnswers() {
  if (!telnet_->hasOutgoing()) return true;
  return sendWire(telnet_->takeOutgoing());
}

}  // namespace razized
