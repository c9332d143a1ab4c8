// The SSH identification line among the first bytes a board sends.
#include "check/ssh_banner.h"

#include "check/banner_reader.h"

namespace razized {

namespace {

std::string printable(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c >= 0x20 && c < 0x7F && out.size() < FIRST_LINE_MAX_CHARACTERS) out += c;
  }
  size_t begin = out.find_first_not_of(' ');
  if (begin == std::string::npos) return "";
  return out.substr(begin, out.find_last_not_of(' ') - begin + 1);
}

}  // namespace

void SshBanner::feed(std::string_view bytes) {
  for (char c : bytes) {
    if (finished()) return;
    ++received_;
    if (c == '\n') {
      endLine();
    } else if (line_.size() < SSH_BANNER_SEARCH_BYTES) {
      line_ += c;
    }
    if (!found_ && received_ >= SSH_BANNER_SEARCH_BYTES) givenUp_ = true;
  }
}

void SshBanner::endLine() {
  if (line_.starts_with(SSH_BANNER_PREFIX)) {
    found_ = true;
    first_ = printable(line_);
  } else if (!haveFirst_) {
    // Another line: its text as a terminal shows it, for the report.
    BannerReader reader;
    std::string unanswered;
    reader.feed(line_ + "\n", unanswered);
    first_ = reader.firstLine();
    haveFirst_ = !first_.empty();
  }
  line_.clear();
}

std::string SshBanner::firstLine() const {
  if (found_ || haveFirst_) return first_;
  BannerReader reader;
  std::string unanswered;
  reader.feed(line_, unanswered);
  return reader.firstLine();
}

}  // namespace razized
