// Binds the door's host services to one Host and formats hostPrint's output.
#include "host/host.h"

#include <cstdlib>
#include <cstring>

namespace razized {

namespace {
Host* bound = nullptr;
}  // namespace

void bindHost(Host* host) {
  bound = host;
}

Host& boundHost() {
  if (bound == nullptr) std::abort();
  return *bound;
}

std::string formatHostPrint(const char* format, std::initializer_list<const char*> arguments) {
  std::string out;
  auto next = arguments.begin();
  for (const char* p = format; *p != '\0'; ++p) {
    if (p[0] == '%' && p[1] == 's' && next != arguments.end()) {
      if (*next != nullptr) out += *next;
      ++next;
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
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
