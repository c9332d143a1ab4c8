// Fuzzes readKey: any input bytes, empty polls and local key codes, checked against a model.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "fuzz_check.h"
#include "scripted_host.h"
#include "temp_dir.h"
#include "term/keys.h"

using namespace razized;

namespace {

#define CHECK RAZIZED_FUZZ_CHECK

// One step of what the caller and the local keyboard do, in the order they happen.
struct Event {
  enum Kind { Byte, Empty, Local } kind;
  int value;  // Byte: the byte; Empty: how many polls find nothing; Local: the key code
};

// Input encoding: 0xF0 n = n + 1 empty polls, 0xF1 hi lo = local key code, 0xF2 x = byte x,
// any other byte = that byte.
std::deque<Event> decode(const uint8_t* data, size_t size) {
  std::deque<Event> events;
  for (size_t i = 0; i < size; ++i) {
    uint8_t b = data[i];
    if (b == 0xF0 && i + 1 < size) {
      events.push_back({Event::Empty, data[++i] + 1});
    } else if (b == 0xF1 && i + 2 < size) {
      int code = static_cast<int16_t>((data[i + 1] << 8) | data[i + 2]);
      events.push_back({Event::Local, code});
      i += 2;
    } else if (b == 0xF2 && i + 1 < size) {
      events.push_back({Event::Byte, data[++i]});
    } else {
      events.push_back({Event::Byte, b});
    }
  }
  return events;
}

// The input stream as a host sees it. Local key codes are handed to a handler when the next
// poll comes, before that poll is answered.
class Stream {
 public:
  explicit Stream(std::deque<Event> events) : events_(std::move(events)) {}
  template <class Handler>
  uint8_t poll(Handler&& handler) {
    ++polls_;
    while (!events_.empty() && events_.front().kind == Event::Local) {
      handler(static_cast<int16_t>(events_.front().value));
      events_.pop_front();
    }
    if (events_.empty()) return 0;
    Event& e = events_.front();
    if (e.kind == Event::Empty) {
      if (--e.value == 0) events_.pop_front();
      return 0;
    }
    uint8_t byte = static_cast<uint8_t>(e.value);
    events_.pop_front();
    return byte;
  }
  bool done() const { return events_.empty(); }
  uint64_t polls() const { return polls_; }

 private:
  std::deque<Event> events_;
  uint64_t polls_ = 0;
};

// The key reader as it is meant to behave, written plainly.
class Model {
 public:
  explicit Model(Stream stream) : stream_(std::move(stream)) {}

  int16_t hook(int16_t code) {
    static const int16_t TABLE[] = {0x2E00, 0x3B00, 0x4700, 0x4800, 0x4B00, 0x4D00, 0x4F00, 0x5000};
    for (int16_t key : TABLE) {
      if (key == code) {
        pending_ = true;
        code_ = code;
        return 1;
      }
    }
    return 0;
  }

  int16_t readKey() {
    uint8_t b = poll();
    if (b == 0) return takePending();
    if (b != 0x1B) return widen(b);
    uint8_t next = 0;
    for (int n = 0; n < 1000 && next == 0; ++n) next = poll();
    if (next == 0) return 0x1B;
    if (next != '[') return widen(next);
    uint8_t final = poll();
    if (final == 0) return takePending();
    switch (final) {
      case 'A':
        return 0x4800;
      case 'B':
        return 0x5000;
      case 'C':
        return 0x4D00;
      case 'D':
        return 0x4B00;
      case 'H':
        return 0x4700;
      case 'K':
        return 0x4F00;
      default:
        return widen(final);
    }
  }

  const std::vector<int16_t>& hookResults() const { return hookResults_; }
  const Stream& stream() const { return stream_; }

 private:
  uint8_t poll() {
    return stream_.poll([this](int16_t code) { hookResults_.push_back(hook(code)); });
  }
  int16_t takePending() {
    if (!pending_) return 0;
    pending_ = false;
    return code_;
  }
  static int16_t widen(uint8_t b) { return static_cast<int16_t>(static_cast<int8_t>(b)); }

  Stream stream_;
  bool pending_ = false;
  int16_t code_ = 0;
  std::vector<int16_t> hookResults_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;  // longer streams add nothing but time
  std::deque<Event> events = decode(data, size);

  // The real stream: a scripted host's script of the same events.
  static const TempDir scratch(inMemoryTempBase());
  ScriptedHost real(scratch.path());
  real.installHandler(HANDLER_LOCAL_KEY, localKeyHook);
  for (const Event& e : events) {
    if (e.kind == Event::Byte) real.type(std::string(1, static_cast<char>(e.value)));
    if (e.kind == Event::Empty) real.emptyPolls(e.value);
    if (e.kind == Event::Local) real.localKey(static_cast<int16_t>(e.value));
  }
  resetKeyInput();
  bindHost(&real);

  Model model{Stream(events)};
  // Each call reads one key at most; the stream ends with every key taken.
  size_t streamPolls = 0;
  for (const Event& e : events) streamPolls += e.kind == Event::Empty ? e.value : 1;
  const size_t maxCalls = streamPolls + 2;
  size_t calls = 0;
  bool quiet = false;
  while (!quiet) {
    CHECK(++calls <= maxCalls);
    uint64_t pollsBefore = real.polls();
    int16_t got = readKey();
    int16_t want = model.readKey();
    uint64_t used = real.polls() - pollsBefore;
    CHECK(got == want);
    CHECK(real.polls() == model.stream().polls());
    CHECK(used >= 1 && used <= 1 + static_cast<uint64_t>(ESC_WAIT_POLLS) + 1);
    // With nothing left to read, a call that finds nothing makes exactly one poll.
    quiet = real.scriptDone() && got == 0;
  }
  CHECK(real.localKeyResults() == model.hookResults());
  // Nothing is left over: the next call finds nothing, at once.
  uint64_t pollsBefore = real.polls();
  CHECK(readKey() == 0);
  CHECK(real.polls() == pollsBefore + 1);

  bindHost(nullptr);
  return 0;
}
