// The Qodem phone book format, entry by entry.
#include "lists/qodem_phonebook.h"

#include "lists/address.h"
#include "lists/board_fields.h"
#include "lists/board_text.h"

namespace razized {

namespace {

// Qodem ends a notes block at a line that, trailing spaces taken off, begins "END" when
// compared over the line's own length: "E", "EN" and "END" all end it. Such a note line gets a
// space in front.
std::string noteLine(const std::string& text) {
  std::string_view trimmed = text;
  while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t')) {
    trimmed.remove_suffix(1);
  }
  if (!trimmed.empty() && std::string_view("END").starts_with(trimmed)) return " " + text;
  return text;
}

}  // namespace

std::string writeQodemPhonebook(const std::vector<BoardRecord>& boards, const ExportInfo& info) {
  std::string out =
      "# Qodem Phonebook\n#\n# Written by razized from RAZIZED.DAT on " + info.writtenAt + "\n#\n";
  for (const BoardRecord& board : boards) {
    if (isBlankBoard(board)) continue;
    std::string address(trimSpaces(exportText(fieldOf(board, FIELD_LEFT3))));
    bool phone = isPhoneNumber(address);
    HostPort hostPort = phone ? HostPort{address, ""} : splitAddress(address);
    if (!phone && !hostPort.host.empty() && hostPort.port.empty()) {
      hostPort.port = std::string(TELNET_PORT_TEXT);
    }
    out += "\n[entry]\n";
    out += "name=" + entryName(board) + "\n";
    out += "address=" + hostPort.host + "\n";
    out += "port=" + hostPort.port + "\n";
    // Qodem leaves these unset in the last entry of a file that lacks them.
    out += "username=\npassword=\n";
    out += phone ? "method=MODEM\n" : "method=TELNET\n";
    out += "emulation=ANSI\ncodepage=CP437\n";
    std::vector<std::string> notes = boardDetails(board);
    if (!notes.empty()) {
      out += "notes=<<<END\n";
      for (const std::string& note : notes) out += noteLine(note) + "\n";
      out += "END\n";
    }
    out += "keybindings_filename=\n";
  }
  return out;
}

}  // namespace razized
