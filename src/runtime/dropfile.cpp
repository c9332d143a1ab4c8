// Reads the drop files that BBS software writes for a door: DOOR32.SYS and the 52-line DOOR.SYS.
#include "runtime/dropfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <vector>

#include "charset/charset.h"
#include "files/descriptor.h"
#include "files/files.h"

namespace razized {
namespace {

// Larger than any real drop file by far; a bigger file is not one.
constexpr std::size_t MAX_DROP_FILE_BYTES = 64 * 1024;
constexpr long MAX_MINUTES = 525600;  // a year
constexpr long MAX_NODE = 65535;
constexpr long MAX_HANDLE = 1 << 20;

// The file split into lines; CR LF and LF both end a line, a last line without one counts.
// DOS software may end a text file with ^Z (0x1A); nothing after it belongs to the file.
std::vector<std::string_view> splitLines(std::string_view text) {
  text = text.substr(0, text.find('\x1A'));
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A value shown inside an error message: control bytes as \xNN, cut short when long.
std::string quoted(std::string_view s) {
  static const char* const HEX = "0123456789ABCDEF";
  std::string out = "\"";
  std::size_t shown = 0;
  for (unsigned char c : s) {
    if (++shown > 40) {
      out += "...";
      break;
    }
    if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out += HEX[c >> 4];
      out += HEX[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

class LineReader {
 public:
  LineReader(std::string_view format, std::string_view text, std::string& error)
      : format_(format), lines_(splitLines(text)), error_(error) {}

  // Fails unless the file has at least `count` lines.
  bool check(std::size_t count) {
    if (lines_.size() < count) {
      return fail(std::string(format_) + " has " + std::to_string(lines_.size()) +
                  " line(s); at least " + std::to_string(count) + " are needed");
    }
    return true;
  }

  std::string_view text(int line) const { return trim(lines_[line - 1]); }

  // A whole decimal number in [low, high] on the 1-based line.
  bool number(int line, const char* what, long low, long high, long& out) {
    std::optional<long> value;
    if (!numberIfWithin(line, what, low, high, value)) return false;
    if (!value) {
      return failAt(line, what,
                    quoted(text(line)) + " is out of range (" + std::to_string(low) + " to " +
                        std::to_string(high) + ")");
    }
    out = *value;
    return true;
  }

  // A whole decimal number of any size on the 1-based line; out is left empty when the number
  // is not in [low, high].
  bool numberIfWithin(int line, const char* what, long low, long high, std::optional<long>& out) {
    std::string_view s = text(line);
    long value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || ec == std::errc::invalid_argument || end != s.data() + s.size()) {
      return failAt(line, what, quoted(s) + " is not a whole number");
    }
    out.reset();
    if (ec != std::errc::result_out_of_range && value >= low && value <= high) out = value;
    return true;
  }

  // The caller's name on the 1-based line: text without control bytes (tabs aside).
  bool name(int line, const char* what, std::string& out) {
    std::string_view s = text(line);
    for (unsigned char c : s) {
      if ((c < 0x20 && c != '\t') || c == 0x7F) return failAt(line, what, "holds a control byte");
    }
    out = std::string(s);
    return true;
  }

  bool failAt(int line, const char* what, const std::string& problem) {
    return fail(std::string(format_) + " line " + std::to_string(line) + " (" + what +
                "): " + problem);
  }

 private:
  bool fail(std::string message) {
    error_ = std::move(message);
    return false;
  }

  std::string_view format_;
  std::vector<std::string_view> lines_;
  std::string& error_;
};

// What a file that is no regular file is, for a message.
const char* kindOfFile(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// Reads a regular file of at most MAX_DROP_FILE_BYTES. The open does not wait (a FIFO without
// a writer would block it) and takes no controlling terminal; anything but a regular file is
// refused before a byte is read, and one byte past the limit is enough to refuse a bigger file.
bool readDropFileText(const std::string& path, std::string& text, std::string& problem) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) {
    problem =
        errno == ENOENT ? "no such file" : std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    problem = std::string("cannot examine: ") + std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    problem = std::string(kindOfFile(st.st_mode)) + ", not a drop file";
  } else {
    switch (readUpTo(fd.get(), MAX_DROP_FILE_BYTES, text)) {
      case BoundedRead::Done:
        break;
      case BoundedRead::TooLarge:
        problem = "larger than " + std::to_string(MAX_DROP_FILE_BYTES / 1024) +
                  " KiB, far too large for a drop file";
        break;
      case BoundedRead::Failed:
        problem = std::string("cannot read: ") + std::strerror(errno);
        break;
    }
  }
  return problem.empty();
}

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<DropInfo> parseDoor32Sys(std::string_view text, std::string& error) {
  // 1 comm type, 2 handle, 3 baud, 4 BBS name, 5 user record, 6 real name, 7 alias,
  // 8 security level, 9 minutes left, 10 emulation, 11 node. Only the lines read here are
  // checked: the others may hold anything (a BBS name often has CP437 glyphs such as 0x03).
  LineReader in("DOOR32.SYS", text, error);
  if (!in.check(11)) return std::nullopt;
  long commType = 0, minutes = 0, node = 0;
  std::optional<long> handle;
  if (!in.number(1, "comm type", 0, 2, commType)) return std::nullopt;
  // Any number: one that cannot be a descriptor (ENiGMA writes -1) means standard I/O.
  if (!in.numberIfWithin(2, "comm handle", 1, MAX_HANDLE, handle)) return std::nullopt;
  if (!in.number(9, "minutes left", 0, MAX_MINUTES, minutes)) return std::nullopt;
  if (!in.number(11, "node", 0, MAX_NODE, node)) return std::nullopt;

  DropInfo info;
  if (commType == 0) {
    info.comm = DropInfo::Comm::Local;
  } else if (commType == 2 && handle) {
    info.comm = DropInfo::Comm::Socket;
    info.handle = static_cast<int>(*handle);
  } else {
    // A serial line, or a telnet caller without a handle: the BBS connects our stdio to them.
    info.comm = DropInfo::Comm::Stdio;
  }
  bool alias = !in.text(7).empty();
  if (!alias && in.text(6).empty()) {
    in.failAt(7, "alias", "neither the alias nor the real name (line 6) is given");
    return std::nullopt;
  }
  if (!in.name(alias ? 7 : 6, alias ? "alias" : "real name", info.callerName)) return std::nullopt;
  info.minutesLeft = static_cast<int>(minutes);
  info.node = static_cast<int>(node);
  info.software = std::string(in.text(4));
  return info;
}

std::optional<DropInfo> parseDoorSys(std::string_view text, std::string& error) {
  // The lines read here: 1 COM port, 4 node, 10 full name, 19 minutes left; only they are
  // checked. Older BBS software writes only the first 31 lines of the 52; nothing past 19 is
  // needed.
  LineReader in("DOOR.SYS", text, error);
  if (!in.check(19)) return std::nullopt;

  DropInfo info;
  std::string_view port = in.text(1);
  if (!startsWithIgnoreCase(port, "COM")) {
    in.failAt(1, "comm port", quoted(port) + " does not start with COM");
    return std::nullopt;
  }
  std::string_view rest = port.substr(3);
  std::size_t colon = rest.find(':');
  std::string_view number = rest.substr(0, colon);
  std::string_view suffix =
      colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  if (!allDigits(number) || number.size() > 3) {
    in.failAt(1, "comm port", quoted(port) + " is not COMn:");
    return std::nullopt;
  }
  bool local = std::stoi(std::string(number)) == 0;
  if (local && suffix.empty()) {
    info.comm = DropInfo::Comm::Local;
  } else if (local && equalsIgnoreCase(suffix, "STDIO")) {
    info.comm = DropInfo::Comm::Stdio;
  } else if (local && startsWithIgnoreCase(suffix, "SOCKET")) {
    std::string_view fd = suffix.substr(6);
    long handle = 0;
    auto [end, ec] = std::from_chars(fd.data(), fd.data() + fd.size(), handle);
    if (!allDigits(fd) || ec != std::errc() || end != fd.data() + fd.size() ||
        handle > MAX_HANDLE) {
      in.failAt(1, "comm port", quoted(port) + " does not give a socket handle (COM0:SOCKETn)");
      return std::nullopt;
    }
    if (handle > 0) {
      info.comm = DropInfo::Comm::Socket;
      info.handle = static_cast<int>(handle);
    } else {
      info.comm = DropInfo::Comm::Stdio;
    }
  } else if (!local && suffix.empty()) {
    info.comm = DropInfo::Comm::Stdio;  // a serial port: the BBS connects our stdio to it
  } else {
    in.failAt(1, "comm port", quoted(port) + " is not COMn:, COM0:STDIO or COM0:SOCKETn");
    return std::nullopt;
  }

  long node = 0, minutes = 0;
  if (!in.number(4, "node", 0, MAX_NODE, node)) return std::nullopt;
  // Line 18 says the same in seconds; BBS software fills in the minutes more reliably.
  if (!in.number(19, "minutes left", 0, MAX_MINUTES, minutes)) return std::nullopt;
  if (in.text(10).empty()) {
    in.failAt(10, "user's full name", "empty");
    return std::nullopt;
  }
  if (!in.name(10, "user's full name", info.callerName)) return std::nullopt;
  info.node = static_cast<int>(node);
  info.minutesLeft = static_cast<int>(minutes);
  return info;
}

std::optional<DropInfo> loadDropFile(const std::string& path, std::string& error) {
  // Every message names the file once, first: "drop file PATH: what is wrong".
  auto fail = [&](const std::string& problem) -> std::optional<DropInfo> {
    error = "drop file " + path + ": " + problem;
    return std::nullopt;
  };
  std::string text, problem;
  if (!readDropFileText(path, text, problem)) return fail(problem);

  std::string name = std::filesystem::path(path).filename().string();
  bool door32;
  if (equalsIgnoreCase(name, "DOOR32.SYS")) {
    door32 = true;
  } else if (equalsIgnoreCase(name, "DOOR.SYS")) {
    door32 = false;
  } else {
    // Another name: DOOR.SYS starts with its COM port, DOOR32.SYS with a comm type number.
    std::string_view first = trim(splitLines(text).empty() ? "" : splitLines(text).front());
    if (startsWithIgnoreCase(first, "COM")) {
      door32 = false;
    } else if (first == "0" || first == "1" || first == "2") {
      door32 = true;
    } else {
      return fail("neither a DOOR32.SYS nor a DOOR.SYS drop file (line 1 is " + quoted(first) +
                  ")");
    }
  }
  std::string parseError;
  auto info = door32 ? parseDoor32Sys(text, parseError) : parseDoorSys(text, parseError);
  if (!info) return fail(parseError);
  return info;
}

}  // namespace razized
