// A static HTML page of the list: a table styled like the door's screens.
#include "lists/html_page.h"

#include <algorithm>
#include <cctype>

#include "model/address.h"
#include "model/board_text.h"

namespace razized {

namespace {

// The PC text colours the door draws with: black, blue, cyan, dark grey, light cyan, white.
constexpr const char* STYLE = R"(
:root { color-scheme: dark; }
body { margin: 0; padding: 1em; background: #000; color: #0aa;
  font: 15px/1.4 "DejaVu Sans Mono", "Liberation Mono", Consolas, monospace; }
header { margin-bottom: 1em; }
h1 { display: inline-block; margin: 0 .6em 0 0; color: #5ff; font-size: 2em; letter-spacing: .15em; }
.tag { display: inline-block; padding: .1em .6em; background: #00a; color: #fff; }
.when { color: #555; margin: .4em 0 0; }
table { border-collapse: collapse; width: 100%; }
th { background: #00a; color: #fff; text-align: left; font-weight: normal; padding: .2em .4em; }
td { padding: .2em .4em; border-bottom: 1px dotted #555; vertical-align: top; }
td.short { white-space: nowrap; }
td.notes a { overflow-wrap: anywhere; }
.scroll { overflow-x: auto; }
td.name { color: #5ff; }
a { color: #5ff; }
tr:hover td { background: #001; }
@media (max-width: 60em) {
  thead { display: none; }
  table, tbody, tr, td { display: block; width: auto; }
  tr { padding: .6em 0; border-bottom: 1px solid #00a; }
  td { border: 0; padding: .05em 0; }
  td.short { white-space: normal; }
  td:empty { display: none; }
  td::before { content: attr(data-label) ": "; color: #555; }
  td.name::before { content: ""; }
  td.name { font-size: 1.2em; }
}
)";

// The schemes a note's web address may have: a link to anything else (javascript:, data:, a
// file) could run or open what the reader never meant to.
constexpr std::string_view WEB_SCHEMES[] = {"http://", "https://"};

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

bool isAsciiAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A character a web address written in text holds: printable ASCII but the few that RFC 3986
// never lets into one (space, quotes, angle brackets and the like), so that an address ends
// where prose or markup begins.
bool isUrlCharacter(char c) {
  return c > ' ' && c < 0x7F && std::string_view("\"<>\\^`{|}").find(c) == std::string_view::npos;
}

// The length of the web address at the start of text, or 0: a scheme of WEB_SCHEMES then a
// host, to the first character no address holds, less the punctuation that ends a sentence
// and a closing parenthesis that opened before it.
size_t webAddressAt(std::string_view text) {
  size_t scheme = 0;
  for (std::string_view name : WEB_SCHEMES) {
    if (startsWithNoCase(text, name)) scheme = name.size();
  }
  if (scheme == 0 || scheme >= text.size()) return 0;
  if (!isAsciiAlnum(text[scheme]) && text[scheme] != '[') return 0;
  size_t end = scheme;
  while (end < text.size() && isUrlCharacter(text[end])) ++end;
  while (end > scheme) {
    char last = text[end - 1];
    std::string_view so_far = text.substr(0, end);
    bool unopened = last == ')' && std::count(so_far.begin(), so_far.end(), '(') <
                                       std::count(so_far.begin(), so_far.end(), ')');
    if (std::string_view(".,;:!?'\"").find(last) == std::string_view::npos && !unopened) break;
    --end;
  }
  return end > scheme ? end : 0;
}

// Text escaped, with each web address in it a link to itself. The reader's browser neither
// sends the page as referrer nor gives the opened page a handle on this one; search engines
// are told that the page does not vouch for the boards' sites.
std::string withWebLinks(std::string_view text) {
  std::string out;
  size_t plain = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i > 0 && isAsciiAlnum(text[i - 1])) continue;  // an address starts a word
    size_t length = webAddressAt(text.substr(i));
    if (length == 0) continue;
    std::string address = escapeHtml(text.substr(i, length));
    out += escapeHtml(text.substr(plain, i - plain));
    out += "<a href=\"" + address + "\" rel=\"nofollow noopener\">" + address + "</a>";
    i += length - 1;
    plain = i + 1;
  }
  out += escapeHtml(text.substr(plain));
  return out;
}

std::string cell(const BoardRecord& board, int field) {
  std::string text = exportField(board, field);
  std::string label = field == FIELD_NOTE2 ? "More notes" : fieldInfo(field).label;
  bool notes = field == FIELD_NOTE1 || field == FIELD_NOTE2;
  std::string content = notes ? withWebLinks(text) : escapeHtml(text);
  if (field == FIELD_LEFT3) {
    // A link for the kinds a browser hands to a terminal program, telnet and SSH: of host and
    // port only, which parseAddress has found to be a host name or an IP address.
    Address address = addressOf(board);
    address.login.clear();
    if (address.kind == AddressKind::Telnet || address.kind == AddressKind::Ssh) {
      std::string link = writeAddress(address);
      std::string url = address.kind == AddressKind::Telnet ? "telnet://" + link : link;
      content = "<a href=\"" + escapeHtml(url) + "\">" + content + "</a>";
    }
  }
  // Short fields keep to one line, so that the long ones wrap first; a web address in the
  // notes wraps anywhere (its link's style), so that it never makes the table wider than the
  // window.
  bool isShort =
      field == FIELD_LEFT3 || field == FIELD_LEFT2 || field == FIELD_LEFT4 || field == FIELD_RIGHT4;
  std::string classes = field == FIELD_NAME ? " class=\"name\""
                        : isShort           ? " class=\"short\""
                        : notes             ? " class=\"notes\""
                                            : "";
  return "<td" + classes + " data-label=\"" + escapeHtml(label) + "\">" + content + "</td>";
}

// A board's state and its last answer stand beside its address.
constexpr int STATE_AFTER = FIELD_LEFT3;
constexpr const char* STANDING_LABELS[] = {"State", "Last answer"};

std::string standingCells(const BoardStanding* standing) {
  std::string state = standing ? standing->state : "";
  std::string last = standing && standing->lastAnswer ? utcMinute(*standing->lastAnswer) : "";
  // Both may wrap at their space ("never checked", a date and its time).
  return "<td data-label=\"" + std::string(STANDING_LABELS[0]) + "\">" + escapeHtml(state) +
         "</td><td data-label=\"" + std::string(STANDING_LABELS[1]) + "\">" + escapeHtml(last) +
         "</td>";
}

}  // namespace

std::string escapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string writeHtmlPage(const std::vector<BoardRecord>& boards, const ExportInfo& info) {
  bool states = !info.standings.empty();
  size_t shown = 0;
  std::string rows;
  for (size_t i = 0; i < boards.size(); ++i) {
    const BoardRecord& board = boards[i];
    if (isBlankBoard(board)) continue;
    ++shown;
    rows += "<tr>";
    for (int field : HTML_PAGE_COLUMNS) {
      rows += cell(board, field);
      if (states && field == STATE_AFTER) rows += standingCells(standingAt(info.standings, i));
    }
    rows += "</tr>\n";
  }
  std::string head;
  for (int field : HTML_PAGE_COLUMNS) {
    if (field == FIELD_NOTE2) continue;  // the notes header spans both note columns
    std::string span = field == FIELD_NOTE1 ? " colspan=\"2\"" : "";
    head += "<th" + span + " scope=\"col\">" + escapeHtml(fieldInfo(field).label) + "</th>";
    if (states && field == STATE_AFTER) {
      for (const char* label : STANDING_LABELS)
        head += "<th scope=\"col\">" + std::string(label) + "</th>";
    }
  }
  std::string count = boardsText(shown);
  std::string title = escapeHtml(info.title.empty() ? "razized" : info.title);
  std::string pageTitle =
      info.title.empty() ? "razized: the bulletin board directory" : escapeHtml(info.title);
  return "<!DOCTYPE html>\n"
         "<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
         "style-src 'unsafe-inline'\">\n"
         "<title>" +
         pageTitle +
         "</title>\n"
         "<style>" +
         std::string(STYLE) +
         "</style>\n</head>\n<body>\n"
         "<header><h1>" +
         title +
         "</h1><span class=\"tag\">the bulletin board directory</span>\n"
         "<p class=\"when\">" +
         count + ", written " + escapeHtml(info.writtenAt) +
         "</p></header>\n"
         "<div class=\"scroll\"><table>\n<thead><tr>" +
         head + "</tr></thead>\n<tbody>\n" + rows + "</tbody>\n</table></div>\n</body>\n</html>\n";
}

}  // namespace razized
