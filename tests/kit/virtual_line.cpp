// The virtual line: arrivals in time order, waits that pass at once.
#include "virtual_line.h"

namespace razized {

VirtualLine& VirtualLine::arrive(int64_t atMicros, std::string bytes) {
  arrivals_.push_back({atMicros, std::move(bytes), false});
  return *this;
}

VirtualLine& VirtualLine::hangUpAt(int64_t atMicros) {
  arrivals_.push_back({atMicros, "", true});
  return *this;
}

void VirtualLine::fault(const std::string& what) const {
  if (onFault_) onFault_(what);
}

Received VirtualLine::receive(std::string& data, int64_t timeoutMicros) {
  waits_.push_back({now_, timeoutMicros});
  if (waits_.size() > receiveLimit_) fault("more receives than the limit: the visit never ends");
  if (timeoutMicros < 0 && timeoutMicros != WAIT_FOREVER) fault("a negative wait");
  if (stop_ != 0) return Received::Stopped;
  bool forever = timeoutMicros == WAIT_FOREVER;
  if (forever && arrivals_.empty()) {
    fault("a wait without end on a line where nothing more comes");
    return Received::Closed;
  }
  if (!arrivals_.empty() && (forever || arrivals_.front().atMicros <= now_ + timeoutMicros)) {
    Arrival next = arrivals_.front();
    arrivals_.pop_front();
    if (next.atMicros > now_) now_ = next.atMicros;
    if (next.hangUp) return Received::Closed;
    data += next.bytes;
    return Received::Data;
  }
  now_ += timeoutMicros;
  return Received::Nothing;
}

bool VirtualLine::send(std::string_view bytes) {
  if (sendFails_) return false;
  sent_.push_back({now_, std::string(bytes)});
  return true;
}

std::string VirtualLine::allSent() const {
  std::string out;
  for (const Sent& s : sent_) out += s.bytes;
  return out;
}

}  // namespace razized
