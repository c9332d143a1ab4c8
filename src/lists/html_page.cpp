// A static HTML page of the list: a table styled like the door's screens.
#include "lists/html_page.h"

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
th { background: #00a; color: #fff; text-align: left; font-weight: normal; padding: .2em .6em; }
td { padding: .2em .6em; border-bottom: 1px dotted #555; vertical-align: top; }
td.short { white-space: nowrap; }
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

std::string cell(const BoardRecord& board, int field) {
  std::string text = exportField(board, field);
  std::string label = field == FIELD_NOTE2 ? "More notes" : fieldInfo(field).label;
  std::string content = escapeHtml(text);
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
  // Short fields keep to one line, so that the long ones wrap first.
  bool isShort = field == FIELD_LEFT3 || field == FIELD_LEFT2 || field == FIELD_LEFT4 ||
                 field == FIELD_RIGHT1 || field == FIELD_RIGHT4;
  std::string classes = field == FIELD_NAME ? " class=\"name\"" : isShort ? " class=\"short\"" : "";
  return "<td" + classes + " data-label=\"" + escapeHtml(label) + "\">" + content + "</td>";
}

// A board's state and its last answer stand beside its address.
constexpr int STATE_AFTER = FIELD_LEFT3;
constexpr const char* STANDING_LABELS[] = {"State", "Last answer"};

std::string standingCells(const BoardStanding* standing) {
  std::string state = standing ? standing->state : "";
  std::string last = standing && standing->lastAnswer ? utcMinute(*standing->lastAnswer) : "";
  return "<td class=\"short\" data-label=\"" + std::string(STANDING_LABELS[0]) + "\">" +
         escapeHtml(state) + "</td><td class=\"short\" data-label=\"" +
         std::string(STANDING_LABELS[1]) + "\">" + escapeHtml(last) + "</td>";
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
  return "<!DOCTYPE html>\n"
         "<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
         "style-src 'unsafe-inline'\">\n"
         "<title>razized: the bulletin board directory</title>\n"
         "<style>" +
         std::string(STYLE) +
         "</style>\n</head>\n<body>\n"
         "<header><h1>razized</h1><span class=\"tag\">the bulletin board directory</span>\n"
         "<p class=\"when\">" +
         count + ", written " + escapeHtml(info.writtenAt) +
         "</p></header>\n"
         "<div class=\"scroll\"><table>\n<thead><tr>" +
         head + "</tr></thead>\n<tbody>\n" + rows + "</tbody>\n</table></div>\n</body>\n</html>\n";
}

}  // namespace razized
