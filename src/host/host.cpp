// Binds the door's host services to one Host and formats hostPrint's output.
#include "host/host.h"

#include <cstring>

#include "fatal/fatal.h"

namespace razized {

namespace {
Host* bound = nullptr;
}  // namespace

void bindHost(Host* host) {
  bound = host;
}

bool hostBound() {
  return bound != nullptr;
}

Host& boundHost() {
  if (bound == nullptr) fatal("a host service was called with no host bound");
  return *bound;
}

const char* RunEnded::what() const noexcept {
  switch (reason) {
    case RunEnd::Returned:
      return "the door returned";
    case RunEnd::FlagMissing:
      return "the caller lacks the door's flag";
    case RunEnd::ListUnreadable:
      return "the list file cannot be read";
    case RunEnd::HungUp:
      return "the caller hung up";
    case RunEnd::Idle:
      return "no key within the idle limit";
    case RunEnd::TimeUp:
      return "the caller's time ran out";
  }
  return "the run ended";
}

namespace {

bool isControlByte(char c) {
  return c == CONTROL_READ_SCREEN || c == CONTROL_DROP_TYPE_AHEAD;
}

}  // namespace

void printFormatted(Host& host, const char* format, std::initializer_list<const char*> arguments) {
  std::string out;
  bool controlled = false;
  auto next = arguments.begin();
  for (const char* p = format; *p != '\0'; ++p) {
    if (p[0] == '%' && p[1] == 's' && next != arguments.end()) {
      if (*next != nullptr) out += *next;
      ++next;
      ++p;
    } else if (isControlByte(*p)) {
      if (!out.empty()) host.write(out);
      out.clear();
      host.control(*p);
      controlled = true;
    } else {
      out += *p;
    }
  }
  // A print without control bytes is one write, even an empty one, as the door made it.
  if (!out.empty() || !controlled) host.write(out);
}

void hostDelay(uint32_t milliseconds) {
  boundHost().delay(milliseconds);
}
void hostMenuFunction(int16_t function, const char* argument) {
  boundHost().menuFunction(function, argument);
}
void hostInputField(char* buffer, int16_t maxLength, int16_t flags) {
  boundHost().inputField(buffer, maxLength, flags);
}
void hostInstallHandler(int16_t kind, KeyHandler handler) {
  boundHost().installHandler(kind, handler);
}
void hostShowFile(const char* name, const char* argument) {
  boundHost().showFile(name, argument);
}
uint8_t hostPeekKey() {
  return boundHost().peekKey();
}
void hostClearToEol() {
  boundHost().clearToEol();
}
void hostLog(std::string_view line) {
  boundHost().log(line);
}
void hostRecordListChange(DoorChange change, std::span<const std::string> lines,
                          const HostNeighbours& around) {
  boundHost().recordListChange(change, lines, around);
}
std::string hostCheckLine(const HostBoardFields& board) {
  return boundHost().checkLine(board);
}
uint64_t hostClockMillis() {
  return boundHost().clockMillis();
}
bool hostFindByTyping() {
  return boundHost().findByTyping();
}
bool hostMayAdd() {
  return boundHost().mayAdd();
}
DeleteRight hostMayDelete(const HostBoardFields& board) {
  return boundHost().mayDelete(board);
}
std::string hostCallOffer(const HostBoardFields& board) {
  return boundHost().callOffer(board);
}
void hostEndRun(RunEnd reason) {
  throw RunEnded{reason};
}

const CallerRecord& callerRecord() {
  return boundHost().callerRecord();
}
const std::string& hostDirectory() {
  return boundHost().directory();
}

}  // namespace razized
