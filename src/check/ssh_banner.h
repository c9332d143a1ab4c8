// An SSH server's identification line, read without I/O: the check of an SSH board.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace razized {

// An SSH server sends "SSH-protoversion-softwareversion" as a line of its own, perhaps after
// other lines of text; a board that sends this much without one is no SSH server.
inline constexpr size_t SSH_BANNER_SEARCH_BYTES = 8192;
inline constexpr std::string_view SSH_BANNER_PREFIX = "SSH-";

class SshBanner {
 public:
  // Bytes from the board; those after the banner line, or past the search, are ignored.
  void feed(std::string_view bytes);
  // A line beginning "SSH-" has ended.
  bool found() const { return found_; }
  // SSH_BANNER_SEARCH_BYTES came without one.
  bool givenUp() const { return givenUp_; }
  bool finished() const { return found_ || givenUp_; }
  size_t bytesReceived() const { return received_; }
  // The banner line once found (printable ASCII only, at most 80 characters, blanks at either
  // end trimmed); else the first line of text the board sent, or the one still open, as a
  // terminal shows it (BannerReader::firstLine).
  std::string firstLine() const;

 private:
  void endLine();

  std::string line_;
  std::string first_;
  bool haveFirst_ = false;
  bool found_ = false;
  bool givenUp_ = false;
  size_t received_ = 0;
};

}  // namespace razized
